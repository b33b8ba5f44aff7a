#pragma once

#include "reader/chatsummary.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quorlin {

// The chat list column: the conversations of the opened backup, narrowed by the search field.
// Every text a row shows is a role computed once when the conversations arrive.
class ChatListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The chat list belongs to AppState")
    Q_PROPERTY(QString searchText READ searchText WRITE setSearchText NOTIFY searchTextChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role {
        ChatIdRole = Qt::UserRole + 1,
        TitleRole,
        InitialsRole,
        PhotoSourceRole, // "image://contactphoto/<key>" for a one-person conversation with a photo
        IsGroupRole,
        DateRangeTextRole,
        MessageCountTextRole,
        AttachmentCountTextRole,
        HasAttachmentsRole, // whether the paperclip count shows
        IsSelectedRole,
        AccessibleNameRole,
    };
    Q_ENUM(Role)

    explicit ChatListModel(QObject *parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex &index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void setSummaries(const QList<ChatSummary> &summaries);
    void setSelectedChatId(std::optional<qint64> chatId);

    [[nodiscard]] QString searchText() const { return m_searchText; }
    void setSearchText(const QString &text);

    // The conversation shown in a row; nothing for an invalid row.
    [[nodiscard]] std::optional<ChatSummary> summaryAt(int row) const;
    // The row showing that conversation, -1 when the filter hides it or it is not listed.
    Q_INVOKABLE int rowOfChat(qint64 chatId) const;
    // The conversation one row up (-1) or down (+1) from a row, -1 past either end. From -1 down
    // is the first conversation.
    Q_INVOKABLE [[nodiscard]] qint64 chatIdAfter(int row, int direction) const;

signals:
    void searchTextChanged();
    void countChanged();

private:
    // A conversation with its display texts and the lower-cased texts the filter looks in.
    struct Entry {
        ChatSummary summary;
        QString title, initials, photoSource, dateRange, messageCount, attachmentCount, accessibleName;
        bool isGroup = false;
        QString lowerTitle, lowerIdentifier, lowerPreview;
        QString lowerNames; // the participants' full names, for groups titled by first names
    };

    [[nodiscard]] bool matches(const Entry &entry, const QString &lowerNeedle) const;
    [[nodiscard]] QList<qsizetype> filteredRows() const;
    void applyFilter();

    QList<Entry> m_entries;
    QList<qsizetype> m_visible; // indexes into m_entries, in their order
    QString m_searchText;
    std::optional<qint64> m_selectedChatId;
};

} // namespace quorlin
