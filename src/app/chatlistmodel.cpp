#include "app/chatlistmodel.h"

#include "app/contactphotos.h"
#include "app/displaytexts.h"

namespace quorlin {

ChatListModel::ChatListModel(QObject *parent) : QAbstractListModel(parent)
{
}

int ChatListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QVariant ChatListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return QVariant();
    const Entry &entry = m_entries.at(m_visible.at(index.row()));
    switch (role) {
    case ChatIdRole:
        return entry.summary.id;
    case Qt::DisplayRole:
    case TitleRole:
        return entry.title;
    case InitialsRole:
        return entry.initials;
    case PhotoSourceRole:
        return entry.photoSource;
    case IsGroupRole:
        return entry.isGroup;
    case DateRangeTextRole:
        return entry.dateRange;
    case MessageCountTextRole:
        return entry.messageCount;
    case AttachmentCountTextRole:
        return entry.attachmentCount;
    case HasAttachmentsRole:
        return entry.summary.attachmentCount >= 1;
    case IsSelectedRole:
        return m_selectedChatId && *m_selectedChatId == entry.summary.id;
    case AccessibleNameRole:
        return entry.accessibleName;
    }
    return QVariant();
}

QHash<int, QByteArray> ChatListModel::roleNames() const
{
    return {
        {ChatIdRole, "chatId"},
        {TitleRole, "title"},
        {InitialsRole, "initials"},
        {PhotoSourceRole, "photoSource"},
        {IsGroupRole, "isGroup"},
        {DateRangeTextRole, "dateRangeText"},
        {MessageCountTextRole, "messageCountText"},
        {AttachmentCountTextRole, "attachmentCountText"},
        {HasAttachmentsRole, "hasAttachments"},
        {IsSelectedRole, "isSelected"},
        {AccessibleNameRole, "accessibleName"},
    };
}

void ChatListModel::setSummaries(const QList<ChatSummary> &summaries)
{
    const DisplayFormat format;
    QList<Entry> entries;
    entries.reserve(summaries.size());
    for (const ChatSummary &summary : summaries) {
        Entry entry;
        entry.summary = summary;
        entry.title = summary.title();
        entry.initials = avatarInitials(entry.title);
        entry.isGroup = isGroupConversation(summary);
        if (!entry.isGroup && summary.participants.size() == 1) {
            const auto contact = summary.contacts.constFind(summary.participants.first());
            if (contact != summary.contacts.cend() && !contact->photo.isEmpty())
                entry.photoSource =
                    QStringLiteral("image://contactphoto/") + ContactPhotos::add(contact->photo);
        }
        // Messages no conversation links to have no span worth showing; the row says what they are.
        entry.dateRange = summary.orphanedHandle
                              ? QStringLiteral("Messages outside any conversation")
                              : dateRangeText(summary.firstMessageDate, summary.lastMessageDate, format);
        entry.messageCount = countText(summary.messageCount, format.locale());
        entry.attachmentCount =
            summary.attachmentCount >= 1 ? countText(summary.attachmentCount, format.locale()) : QString();
        entry.accessibleName = entry.title + QStringLiteral(", ") +
                               (summary.messageCount == 1 ? QStringLiteral("1 message")
                                                          : entry.messageCount + QStringLiteral(" messages"));
        if (summary.attachmentCount >= 1)
            entry.accessibleName +=
                summary.attachmentCount == 1
                    ? QStringLiteral(", 1 attachment")
                    : QStringLiteral(", ") + entry.attachmentCount + QStringLiteral(" attachments");
        if (!entry.dateRange.isEmpty())
            entry.accessibleName += QStringLiteral(", ") + entry.dateRange;
        entry.lowerTitle = entry.title.toLower();
        entry.lowerIdentifier = summary.chatIdentifier.toLower();
        for (const Contact &contact : std::as_const(summary.contacts))
            entry.lowerNames += contact.displayName.toLower() + QLatin1Char('\n');
        if (summary.lastMessagePreview)
            entry.lowerPreview = summary.lastMessagePreview->toLower();
        entries.append(std::move(entry));
    }
    const qsizetype before = m_visible.size();
    beginResetModel();
    m_entries = std::move(entries);
    m_visible = filteredRows();
    endResetModel();
    if (m_visible.size() != before)
        emit countChanged();
}

void ChatListModel::setSelectedChatId(std::optional<qint64> chatId)
{
    if (chatId == m_selectedChatId)
        return;
    const int before = m_selectedChatId ? rowOfChat(*m_selectedChatId) : -1;
    m_selectedChatId = chatId;
    const int after = m_selectedChatId ? rowOfChat(*m_selectedChatId) : -1;
    for (const int row : {before, after}) {
        if (row >= 0)
            emit dataChanged(index(row), index(row), {IsSelectedRole});
    }
}

void ChatListModel::setSearchText(const QString &text)
{
    if (text == m_searchText)
        return;
    m_searchText = text;
    emit searchTextChanged();
    applyFilter();
}

std::optional<ChatSummary> ChatListModel::summaryAt(int row) const
{
    if (row < 0 || row >= m_visible.size())
        return std::nullopt;
    return m_entries.at(m_visible.at(row)).summary;
}

int ChatListModel::rowOfChat(qint64 chatId) const
{
    for (int row = 0; row < m_visible.size(); ++row) {
        if (m_entries.at(m_visible.at(row)).summary.id == chatId)
            return row;
    }
    return -1;
}

qint64 ChatListModel::chatIdAfter(int row, int direction) const
{
    const int next = row + (direction > 0 ? 1 : direction < 0 ? -1 : 0);
    if (direction == 0 || next < 0 || next >= m_visible.size())
        return -1;
    return m_entries.at(m_visible.at(next)).summary.id;
}

bool ChatListModel::matches(const Entry &entry, const QString &lowerNeedle) const
{
    return entry.lowerTitle.contains(lowerNeedle) || entry.lowerIdentifier.contains(lowerNeedle) ||
           entry.lowerNames.contains(lowerNeedle) ||
           (entry.summary.lastMessagePreview && entry.lowerPreview.contains(lowerNeedle));
}

QList<qsizetype> ChatListModel::filteredRows() const
{
    QList<qsizetype> visible;
    visible.reserve(m_entries.size());
    const QString needle = m_searchText.toLower();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (needle.isEmpty() || matches(m_entries.at(i), needle))
            visible.append(i);
    }
    return visible;
}

void ChatListModel::applyFilter()
{
    QList<qsizetype> visible = filteredRows();
    const qsizetype before = m_visible.size();
    if (visible != m_visible) {
        beginResetModel();
        m_visible = std::move(visible);
        endResetModel();
    }
    if (m_visible.size() != before)
        emit countChanged();
}

} // namespace quorlin
