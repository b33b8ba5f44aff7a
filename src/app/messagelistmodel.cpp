#include "app/messagelistmodel.h"

#include "app/bubblerichtext.h"
#include "app/pollcard.h"
#include "support/displayformat.h"
#include "support/htmlescape.h"
#include "support/mediaurl.h"

#include <QColor>
#include <QUrl>

#include <algorithm>

namespace quorlin {

namespace {

constexpr int directionChangeSpacing = 12;
constexpr qreal inkSavingOutlineWidth = 1.5;
constexpr qsizetype richTextCacheLimit = 4000; // rows; enough for every bubble a window can show

std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString attachmentKindName(Attachment::Kind kind)
{
    return toStoredValue(kind);
}

// The text a bubble draws. Each object replacement character, which stands for an attachment or a
// Genmoji drawn beside the text, becomes a zero-width space: a text item draws nothing of a line
// that holds one it has no object for. The length stays, so search ranges still fit.
QString shownText(const Message &message)
{
    if (!message.message.contains(QChar(0xFFFC)))
        return message.message;
    return QString(message.message).replace(QChar(0xFFFC), QChar(0x200B));
}

// What a bubble's text reads as, and what Copy takes: each Genmoji as its label.
QString copiedText(const Message &message)
{
    if (!message.hasGenmoji())
        return message.message;
    return withGenmojiLabels(message.message, message.attachments);
}

// A poll shows its card instead; Genmoji are drawn within the text, even a text of them alone.
bool hasShownText(const Message &message)
{
    if (message.poll)
        return false;
    return !message.message.isEmpty() || message.hasGenmoji();
}

} // namespace

MessageListModel::MessageListModel(QObject *parent) : QAbstractListModel(parent)
{
}

int MessageListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

QHash<int, QByteArray> MessageListModel::roleNames() const
{
    return {
        {MessageIdRole, "messageId"},
        {SelectedRole, "selected"},
        {DateLineRole, "dateLine"},
        {SideRole, "side"},
        {NameLinesRole, "nameLines"},
        {BodyFormRole, "bodyForm"},
        {EmojiPointSizeRole, "emojiPointSize"},
        {PlainTextRole, "plainText"},
        {RichTextRole, "richText"},
        {HasTextRole, "hasText"},
        {ReplySenderRole, "replySender"},
        {ReplyTextRole, "replyText"},
        {BubbleColorRole, "bubbleColor"},
        {TextColorRole, "textColor"},
        {BubbleFilledRole, "bubbleFilled"},
        {OutlineWidthRole, "outlineWidth"},
        {ReactionsRole, "reactions"},
        {NotDeliveredRole, "notDelivered"},
        {AttachmentsRole, "attachments"},
        {BalloonIconRole, "balloonIcon"},
        {BalloonLabelRole, "balloonLabel"},
        {ExtraSpacingRole, "extraSpacing"},
        {HighlightRangesRole, "highlightRanges"},
        {CurrentResultRangeRole, "currentResultRange"},
        {IsCurrentResultRole, "isCurrentResult"},
        {AccessibleNameRole, "accessibleName"},
        {IsEditedRole, "isEdited"},
        {EditedLabelRole, "editedLabel"},
        {IsUnsentRole, "isUnsent"},
        {EffectLabelRole, "effectLabel"},
        {EditHistoryRole, "editHistory"},
        {InkCoveredRole, "inkCovered"},
        {ReactionPicturesRole, "reactionPictures"},
        {PollRole, "poll"},
        {GenmojiRole, "genmoji"},
    };
}

const Message &MessageListModel::messageAt(int row) const
{
    return m_chat->items[m_visible[row]];
}

QVariant MessageListModel::data(const QModelIndex &index, int role) const
{
    if (!m_chat || !index.isValid() || index.parent().isValid() || index.row() < 0 ||
        index.row() >= m_visible.size())
        return {};
    const int row = index.row();
    const Message &message = messageAt(row);
    const BubbleRow &bubble = m_rows[size_t(m_visible[row])];
    switch (role) {
    case MessageIdRole:
        return message.id.toString(QUuid::WithoutBraces);
    case DateLineRole:
        return m_hideDates ? QString() : bubble.dateLine;
    case SideRole:
        return int(bubble::sideOf(bubble.side));
    case NameLinesRole:
        return nameLines(message, m_names, m_showContact);
    case BodyFormRole:
        return int(bubble.form);
    case EmojiPointSizeRole:
        return int(bubble.emojiPointSize);
    case PlainTextRole:
        return copiedText(message);
    case SelectedRole:
        return m_selected.contains(m_visible[row]);
    case RichTextRole:
        return richTextFor(row);
    case HasTextRole:
        return hasShownText(message);
    case ReplySenderRole:
        return message.replyToSender ? nameForHandle(m_chat->contacts, *message.replyToSender) : QString();
    case ReplyTextRole:
        return message.replyToText.value_or(QString());
    case BubbleColorRole:
        return QColor::fromRgb(m_darkScheme ? bubble.darkBubbleColor : bubble.bubbleColor);
    case TextColorRole:
        // Ink saving draws outlines only, so its text takes the window's own text colour.
        if (m_inkSaving)
            return m_darkScheme ? QColor(Qt::white) : QColor(Qt::black);
        return QColor::fromRgb(m_darkScheme ? bubble.darkTextColor : bubble.textColor);
    case BubbleFilledRole:
        return !m_inkSaving;
    case OutlineWidthRole:
        return m_inkSaving ? inkSavingOutlineWidth : 0.0;
    case ReactionsRole:
        return bubble.reactions;
    case NotDeliveredRole:
        return message.direction == Message::Direction::out && message.isNotDelivered;
    case AttachmentsRole:
        return attachmentValues(row);
    case BalloonIconRole:
        return bubble.balloonIcon;
    case BalloonLabelRole:
        return bubble.balloonLabel;
    case ExtraSpacingRole: {
        const int next = row + 1;
        return next < m_visible.size() && m_rows[size_t(m_visible[next])].side != bubble.side
                   ? directionChangeSpacing
                   : 0;
    }
    case HighlightRangesRole: {
        QVariantList ranges;
        for (const TextRange &range : highlightsFor(row))
            ranges.append(QVariantMap{{QStringLiteral("start"), range.start},
                                      {QStringLiteral("length"), range.length}});
        return ranges;
    }
    case CurrentResultRangeRole: {
        const auto current = currentRangeFor(row);
        if (!current)
            return QVariantMap();
        return QVariantMap{{QStringLiteral("start"), current->start},
                           {QStringLiteral("length"), current->length}};
    }
    case IsCurrentResultRole:
        return currentRangeFor(row).has_value();
    case AccessibleNameRole:
        return accessibleNameFor(row);
    case IsEditedRole:
        return message.isEdited;
    case EditedLabelRole: {
        QStringList notes;
        if (message.isEdited)
            notes << QStringLiteral("Edited");
        if (message.isRecentlyDeleted)
            notes << QStringLiteral("Recently Deleted");
        return notes.join(QStringLiteral(" · "));
    }
    case IsUnsentRole:
        return message.isUnsent;
    case EffectLabelRole:
        return message.bubbleNotes().join(QStringLiteral(" · "));
    case EditHistoryRole:
        return editHistoryValues(message);
    case InkCoveredRole:
        return isInkCovered(row);
    case ReactionPicturesRole: {
        QStringList pictures;
        pictures.reserve(message.reactions.size());
        for (const Reaction &reaction : message.reactions) {
            const bool shown = reaction.sticker && isAttachmentFileAvailable(reaction.sticker->filePath);
            pictures.append(shown ? reaction.sticker->filePath : QString());
        }
        return pictures;
    }
    case PollRole:
        return message.poll ? pollCardValues(*message.poll, m_chat->contacts) : QVariantMap();
    case GenmojiRole:
        return genmojiValues(row);
    default:
        return {};
    }
}

QList<TextRange> MessageListModel::highlightsFor(int row) const
{
    QList<TextRange> ranges;
    const auto found = m_matchesByRow.constFind(row);
    if (found == m_matchesByRow.constEnd())
        return ranges;
    ranges.reserve(found->count);
    for (int i = found->first; i < found->first + found->count; ++i)
        ranges.append(m_results[i].range);
    return ranges;
}

std::optional<TextRange> MessageListModel::currentRangeFor(int row) const
{
    if (m_currentResult < 0 || m_currentResult >= m_results.size() ||
        m_results[m_currentResult].messageIndex != row)
        return std::nullopt;
    return m_results[m_currentResult].range;
}

BubbleFormatting MessageListModel::formattingFor(const Message &message, const QList<TextRun> &runs) const
{
    BubbleFormatting formatting;
    formatting.runs = runs;
    // Mentions take the conversation's accent, its own bubble colour; in that bubble they stay in
    // its text colour, bold.
    if (!runs.isEmpty() && message.direction != Message::Direction::out)
        formatting.mentionColor = m_chat->style.outgoingBubbleColor(message.serviceType).name();
    return formatting;
}

QVariantList MessageListModel::editHistoryValues(const Message &message) const
{
    QVariantList versions;
    if (!message.isEdited || message.isUnsent)
        return versions;
    static const DisplayFormat display;
    for (const EditedVersion &version : message.editHistory) {
        const QString when =
            version.date && !m_hideDates
                ? display.shortDate(*version.date) + QLatin1Char(' ') + display.shortTime(*version.date)
                : QString();
        const QString text =
            bubbleRichText(version.text, {}, std::nullopt, formattingFor(message, version.formatting));
        versions.append(QVariantMap{
            {QStringLiteral("when"), when},
            {QStringLiteral("text"), version.text},
            {QStringLiteral("richText"), when.isEmpty() ? text
                                                        : QStringLiteral("<span>") + htmlEscape(when) +
                                                              QStringLiteral("</span> ") + text},
        });
    }
    return versions;
}

void MessageListModel::placeGenmoji(const Message &message, const BubbleRow &bubble, QString &shown,
                                    BubbleFormatting &formatting)
{
    // Where each Genmoji goes is the model's one rule: at the attachment character that stands for
    // it, or after the text.
    qsizetype position = 0; // in the message's own text, whose length the shown text keeps
    for (const TextPiece &piece : splitAtGenmoji(message.message, message.attachments)) {
        if (!piece.genmoji) {
            if (position >= message.message.size())
                shown += piece.text; // the space before the Genmoji that follow the text
            position += piece.text.size();
            continue;
        }
        const qsizetype index = piece.genmoji - message.attachments.constData();
        const bool available = index < bubble.attachments.size() && bubble.attachments[index].available;
        const bool inText =
            position < message.message.size() && message.message.at(position) == QChar(0xFFFC);
        formatting.pictures.append(
            {inText ? position : shown.size(),
             available
                 ? MediaRequest{MediaRequest::Kind::picture, piece.genmoji->filePath, 0}.url().toString()
                 : QString(),
             genmojiName(*piece.genmoji), genmojiLabel(*piece.genmoji)});
        if (inText)
            ++position;
        else
            shown += QChar(0x200B);
    }
}

QString MessageListModel::richTextFor(int row) const
{
    const auto cached = m_richTextCache.constFind(row);
    if (cached != m_richTextCache.constEnd())
        return *cached;
    const Message &message = messageAt(row);
    QString shown = shownText(message);
    BubbleFormatting formatting = formattingFor(message, message.formatting);
    placeGenmoji(message, m_rows[size_t(m_visible[row])], shown, formatting);
    const QString text = bubbleRichText(shown, highlightsFor(row), currentRangeFor(row), formatting);
    if (m_richTextCache.size() >= richTextCacheLimit)
        m_richTextCache.clear();
    m_richTextCache.insert(row, text);
    return text;
}

QVariantList MessageListModel::attachmentValues(int row) const
{
    const Message &message = messageAt(row);
    const BubbleRow &bubble = m_rows[size_t(m_visible[row])];
    QVariantList values;
    values.reserve(message.attachments.size());
    for (qsizetype i = 0; i < message.attachments.size() && i < bubble.attachments.size(); ++i) {
        const Attachment &attachment = message.attachments[i];
        const AttachmentCell &cell = bubble.attachments[i];
        const QString address = attachment.linkURL.value_or(QString());
        values.append(QVariantMap{
            {QStringLiteral("kind"), attachmentKindName(attachment.kind)},
            {QStringLiteral("display"), int(cell.display)},
            {QStringLiteral("available"), cell.available},
            {QStringLiteral("filePath"), cell.available ? attachment.filePath : QString()},
            {QStringLiteral("fileUrl"), cell.available ? QUrl::fromLocalFile(attachment.filePath) : QUrl()},
            {QStringLiteral("fileName"), attachment.originalFilename},
            {QStringLiteral("mimeType"), attachment.mimeType},
            {QStringLiteral("tileIcon"), cell.tileIcon},
            {QStringLiteral("linkAddress"), address},
            {QStringLiteral("linkLabel"), address.isEmpty() ? QStringLiteral("Shared link") : address},
        });
    }
    return values;
}

QVariantList MessageListModel::genmojiValues(int row) const
{
    const Message &message = messageAt(row);
    const BubbleRow &bubble = m_rows[size_t(m_visible[row])];
    QVariantList values;
    for (qsizetype i = 0; i < message.attachments.size() && i < bubble.attachments.size(); ++i) {
        const Attachment &attachment = message.attachments[i];
        if (!isGenmoji(attachment))
            continue;
        const bool available = bubble.attachments[i].available;
        values.append(QVariantMap{
            {QStringLiteral("filePath"), available ? attachment.filePath : QString()},
            {QStringLiteral("available"), available},
            {QStringLiteral("name"), genmojiName(attachment)},
        });
    }
    return values;
}

QString MessageListModel::accessibleNameFor(int row) const
{
    const Message &message = messageAt(row);
    const BubbleRow &bubble = m_rows[size_t(m_visible[row])];
    QStringList parts;
    if (message.direction == Message::Direction::out)
        parts << QStringLiteral("Me");
    else if (message.sender)
        parts << nameForHandle(m_chat->contacts, *message.sender);
    if (!m_hideDates && !bubble.dateLine.isEmpty())
        parts << bubble.dateLine;
    // A covered message keeps its words to itself until it is revealed, for every reader alike.
    const bool covered = isInkCovered(row);
    if (covered)
        parts << QStringLiteral("Hidden with Invisible Ink");
    else if (message.poll)
        parts << message.poll->title() << message.poll->optionLines(m_chat->contacts);
    else if (message.hasGenmoji())
        parts << message.exportBody(); // each Genmoji by its description
    else if (!message.message.isEmpty())
        parts << message.message;
    else if (!bubble.balloonLabel.isEmpty())
        parts << bubble.balloonLabel;
    QStringList mentioned;
    for (const TextRun &run : message.formatting) {
        if (!run.mention.isEmpty()) {
            const QString name = nameForHandle(m_chat->contacts, run.mention);
            if (!mentioned.contains(name))
                mentioned << name;
        }
    }
    if (!mentioned.isEmpty())
        parts << QStringLiteral("Mentions ") + mentioned.join(QStringLiteral(", "));
    if (message.isEdited)
        parts << QStringLiteral("Edited");
    if (message.isRecentlyDeleted)
        parts << QStringLiteral("Recently Deleted");
    parts << message.bubbleNotes();
    for (const Attachment &attachment : message.attachments) {
        if (!covered && !isGenmoji(attachment))
            parts << attachment.originalFilename;
    }
    if (!bubble.reactions.isEmpty())
        parts << bubble.reactions.join(QLatin1Char(' '));
    if (message.direction == Message::Direction::out && message.isNotDelivered)
        parts << QStringLiteral("Not Delivered");
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

MessageListModel::Names MessageListModel::namesFor(const Chat &chat)
{
    Names names;
    names.isGroupChat = (chat.roomName && !chat.roomName->isEmpty()) || chat.participants.size() > 2;
    names.incomingContactName =
        trimmedOrNone(chat.displayName ? chat.displayName : std::optional(chat.title));
    names.incomingContactPhone = trimmedOrNone(std::optional(chat.chatIdentifier));
    names.outgoingContactName = trimmedOrNone(chat.deviceName);
    names.contacts = chat.contacts;
    return names;
}

QStringList MessageListModel::nameLines(const Message &message, const Names &names, bool showContact)
{
    QStringList lines;
    if (message.isUnsent)
        return lines; // a line in the conversation, spoken by no one
    if (names.isGroupChat) {
        if (message.direction == Message::Direction::in && message.sender)
            lines << nameForHandle(names.contacts, *message.sender);
        return lines;
    }
    if (!showContact)
        return lines;
    if (message.direction == Message::Direction::out) {
        if (names.outgoingContactName)
            lines << *names.outgoingContactName;
        return lines;
    }
    if (names.incomingContactName)
        lines << *names.incomingContactName;
    if (names.incomingContactPhone && names.incomingContactPhone != names.incomingContactName)
        lines << *names.incomingContactPhone;
    return lines;
}

void MessageListModel::setChat(const Chat *chat)
{
    beginResetModel();
    m_chat = chat;
    m_rows.clear();
    m_visible.clear();
    m_results.clear();
    m_matchesByRow.clear();
    m_currentResult = -1;
    m_richTextCache.clear();
    const bool hadSelection = !m_selected.isEmpty();
    m_selected.clear();
    m_inkRevealed.clear();
    if (chat) {
        m_names = namesFor(*chat);
        m_rows.reserve(size_t(chat->items.size()));
        for (const Message &message : chat->items)
            m_rows.push_back(makeBubbleRow(message, chat->style));
        m_visible.reserve(chat->items.size());
        for (int i = 0; i < chat->items.size(); ++i)
            m_visible.append(i);
    } else {
        m_names = {};
    }
    endResetModel();
    if (hadSelection)
        emit selectionChanged();
}

void MessageListModel::setVisibleMessages(QList<int> messageIndices)
{
    beginResetModel();
    m_visible.clear();
    if (m_chat) {
        const int count = int(m_chat->items.size());
        messageIndices.erase(std::remove_if(messageIndices.begin(), messageIndices.end(),
                                            [count](int i) { return i < 0 || i >= count; }),
                             messageIndices.end());
        m_visible = std::move(messageIndices);
    }
    // Messages the new range hides are no longer chosen: copying never takes what is not shown.
    const QSet<int> shown(m_visible.cbegin(), m_visible.cend());
    const qsizetype chosenBefore = m_selected.size();
    m_selected.intersect(shown);
    m_results.clear();
    m_matchesByRow.clear();
    m_currentResult = -1;
    m_richTextCache.clear();
    endResetModel();
    if (m_selected.size() != chosenBefore)
        emit selectionChanged();
}

void MessageListModel::toggleSelected(int row)
{
    if (row < 0 || row >= m_visible.size())
        return;
    const int item = m_visible[row];
    if (!m_selected.remove(item))
        m_selected.insert(item);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {SelectedRole});
    emit selectionChanged();
}

void MessageListModel::revealInk(int row)
{
    if (row < 0 || row >= m_visible.size() || !isInkCovered(row))
        return;
    m_inkRevealed.insert(m_visible[row]);
    const QModelIndex changed = index(row);
    emit dataChanged(changed, changed, {InkCoveredRole, AccessibleNameRole});
}

bool MessageListModel::isInkCovered(int row) const
{
    if (row < 0 || row >= m_visible.size())
        return false;
    return messageAt(row).isInvisibleInk() && !m_inkRevealed.contains(m_visible[row]) &&
           !currentRangeFor(row);
}

void MessageListModel::clearSelection()
{
    if (m_selected.isEmpty())
        return;
    QList<int> rows;
    for (int item : std::as_const(m_selected))
        rows.append(rowForMessage(item));
    rows.removeAll(-1);
    m_selected.clear();
    emitRowsChanged(rows, {SelectedRole});
    emit selectionChanged();
}

QString MessageListModel::selectedText() const
{
    if (!m_chat)
        return {};
    QList<int> items(m_selected.cbegin(), m_selected.cend());
    std::sort(items.begin(), items.end());
    QStringList texts;
    for (int item : std::as_const(items))
        texts.append(copiedText(m_chat->items[item]));
    return texts.join(QLatin1Char('\n'));
}

void MessageListModel::setInkSaving(bool enabled)
{
    if (m_inkSaving == enabled)
        return;
    m_inkSaving = enabled;
    emitAllRowsChanged({TextColorRole, BubbleFilledRole, OutlineWidthRole});
}

void MessageListModel::setDarkScheme(bool dark)
{
    if (m_darkScheme == dark)
        return;
    m_darkScheme = dark;
    emitAllRowsChanged({BubbleColorRole, TextColorRole});
    emit darkSchemeChanged();
}

void MessageListModel::setHideDates(bool enabled)
{
    if (m_hideDates == enabled)
        return;
    m_hideDates = enabled;
    emitAllRowsChanged({DateLineRole, AccessibleNameRole, EditHistoryRole});
}

void MessageListModel::setShowContactInIndividual(bool enabled)
{
    if (m_showContact == enabled)
        return;
    m_showContact = enabled;
    // Group conversations ignore the setting, so their rows do not change.
    if (!m_names.isGroupChat)
        emitAllRowsChanged({NameLinesRole});
}

void MessageListModel::setSearchResults(const QList<SearchResult> &results, int currentIndex)
{
    QList<int> changed;
    changed.reserve(m_matchesByRow.size());
    for (auto it = m_matchesByRow.cbegin(); it != m_matchesByRow.cend(); ++it)
        changed.append(it.key());

    m_results.clear();
    m_matchesByRow.clear();
    m_results.reserve(results.size());
    for (const SearchResult &result : results) {
        if (result.messageIndex < 0 || result.messageIndex >= m_visible.size())
            continue; // a stale result must never index past the rows
        auto found = m_matchesByRow.find(result.messageIndex);
        if (found == m_matchesByRow.end()) {
            m_matchesByRow.insert(result.messageIndex, RowMatches{int(m_results.size()), 1});
            changed.append(result.messageIndex);
        } else {
            ++found->count;
        }
        m_results.append(result);
    }
    m_currentResult = currentIndex >= 0 && currentIndex < m_results.size() ? currentIndex : -1;
    for (int row : std::as_const(changed))
        m_richTextCache.remove(row);
    QList<int> inked = inkRows(changed);
    emitRowsChanged(std::move(changed),
                    {RichTextRole, HighlightRangesRole, CurrentResultRangeRole, IsCurrentResultRole});
    emitRowsChanged(std::move(inked), {InkCoveredRole, AccessibleNameRole});
}

void MessageListModel::setCurrentResult(int currentIndex)
{
    const int next = currentIndex >= 0 && currentIndex < m_results.size() ? currentIndex : -1;
    if (next == m_currentResult)
        return;
    QList<int> changed;
    if (m_currentResult >= 0)
        changed.append(m_results[m_currentResult].messageIndex);
    if (next >= 0)
        changed.append(m_results[next].messageIndex);
    m_currentResult = next;
    for (int row : std::as_const(changed))
        m_richTextCache.remove(row);
    QList<int> inked = inkRows(changed);
    emitRowsChanged(std::move(changed), {RichTextRole, CurrentResultRangeRole, IsCurrentResultRole});
    emitRowsChanged(std::move(inked), {InkCoveredRole, AccessibleNameRole});
}

QList<int> MessageListModel::inkRows(const QList<int> &rows) const
{
    QList<int> inked;
    for (int row : rows) {
        if (messageAt(row).isInvisibleInk())
            inked.append(row);
    }
    return inked;
}

int MessageListModel::rowForMessage(int messageIndex) const
{
    const auto found = std::lower_bound(m_visible.cbegin(), m_visible.cend(), messageIndex);
    if (found == m_visible.cend() || *found != messageIndex)
        return -1;
    return int(found - m_visible.cbegin());
}

void MessageListModel::attachmentsChanged(const QList<int> &messageIndices)
{
    if (!m_chat)
        return;
    QList<int> rows;
    QList<int> stickerRows; // rows whose sticker tapbacks may have their pictures now
    QList<int> genmojiRows; // their Genmoji change with them
    for (int index : messageIndices) {
        if (index < 0 || index >= m_chat->items.size())
            continue;
        BubbleRow &bubble = m_rows[size_t(index)];
        const Message &message = m_chat->items[index];
        bubble.attachments = attachmentCells(message, bubble.hasLinkInText);
        const int row = rowForMessage(index);
        if (row < 0)
            continue;
        (message.hasGenmoji() ? genmojiRows : rows).append(row);
        if (std::any_of(message.reactions.cbegin(), message.reactions.cend(),
                        [](const Reaction &r) { return r.sticker; }))
            stickerRows.append(row);
    }
    emitRowsChanged(std::move(rows), {AttachmentsRole});
    // Genmoji are drawn within the text, so their rows' text is built again.
    for (int row : std::as_const(genmojiRows))
        m_richTextCache.remove(row);
    emitRowsChanged(std::move(genmojiRows), {AttachmentsRole, GenmojiRole, RichTextRole});
    emitRowsChanged(std::move(stickerRows), {ReactionPicturesRole});
}

void MessageListModel::emitRowsChanged(QList<int> rows, const QList<int> &roles)
{
    if (rows.isEmpty())
        return;
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // Neighbouring rows are reported as one run.
    qsizetype runStart = 0;
    for (qsizetype i = 1; i <= rows.size(); ++i) {
        if (i == rows.size() || rows[i] != rows[i - 1] + 1) {
            emit dataChanged(index(rows[runStart]), index(rows[i - 1]), roles);
            runStart = i;
        }
    }
}

void MessageListModel::emitAllRowsChanged(const QList<int> &roles)
{
    if (!m_visible.isEmpty())
        emit dataChanged(index(0), index(int(m_visible.size()) - 1), roles);
}

} // namespace quorlin
