#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace quorlin {
class SqliteDatabase;
}

namespace quorlin::sample {

// One row of the Messages "chat" table; handleIds fill chat_handle_join.
struct ChatRow {
    QString guid;
    QString chatIdentifier;
    std::optional<QString> displayName, roomName, serviceName;
    QList<qint64> handleIds;
};

// A conversation row with only its identifiers set.
inline ChatRow chatRow(const QString &guid, const QString &identifier)
{
    ChatRow row;
    row.guid = guid;
    row.chatIdentifier = identifier;
    return row;
}

// One row of the "message" table; chatIds fill chat_message_join. Absent optionals are stored as NULL.
struct MessageRow {
    QString guid;
    std::optional<QString> text;
    std::optional<QByteArray> attributedBody, payloadData;
    std::optional<QString> service = QStringLiteral("iMessage");
    qint64 date = 0;
    std::optional<qint64> isFromMe = 0;
    qint64 error = 0;
    qint64 handleId = 0;
    std::optional<QString> associatedMessageGuid;
    std::optional<qint64> associatedMessageType = 0;
    std::optional<QString> associatedMessageEmoji; // an emoji tapback's emoji (iOS 18 and later)
    std::optional<QString> balloonBundleId;
    std::optional<QString> expressiveSendStyleId; // the effect it was sent with
    qint64 scheduleType = 0;                      // 2 for a message scheduled with Send Later
    std::optional<qint64> isSent;                 // by default, whether it is from me
    qint64 cacheHasAttachments = 0;
    std::optional<QString> threadOriginatorGuid; // the message this one replies to
    std::optional<qint64> dateEdited, dateRetracted;
    std::optional<QByteArray> messageSummaryInfo;
    std::optional<qint64> partCount = 1;
    QList<qint64> chatIds;
    // Recently deleted (iOS 16 and later): the chats whose chat_recoverable_message_join holds the
    // message, with its deletion date. Layouts before iOS 16 have no such table and leave it out.
    QList<qint64> deletedFromChatIds;
    qint64 deleteDate = 0;
};

// The table layouts of Messages databases across iOS versions: later versions added columns.
enum class DatabaseLayout {
    current,   // iOS 18 and later: replies, edits, unsending, emoji tapbacks, Send Later
    iOS10to13, // reactions, balloons, stickers; no replies or edits
    iOS6to9,   // plain messages and attachments only
};

// One row of the "attachment" table.
struct AttachmentRow {
    QString guid;
    std::optional<QString> filename, mimeType, transferName, uti;
    std::optional<qint64> totalBytes, isSticker;
    // A Genmoji's description and identifier (iOS 18 and later); layouts before iOS 14 leave them out.
    std::optional<QString> emojiImageShortDescription, emojiImageContentIdentifier;
};

// Collects Messages rows in memory and writes them as an sms.db with the tables, columns and
// column types the Messages app uses. Row ids are handed out in insertion order from 1.
class SmsDatabaseBuilder {
public:
    qint64 addHandle(const QString &id, const QString &service = QStringLiteral("iMessage"));
    qint64 addChat(const ChatRow &row);
    // A handle and the iMessage conversation with it alone ("iMessage;-;<id>"), with the row ids
    // both got.
    struct OneToOne {
        qint64 handle = 0;
        qint64 chat = 0;
    };
    OneToOne addOneToOneChat(const QString &handleId,
                             const std::optional<QString> &displayName = std::nullopt);
    qint64 addMessage(const MessageRow &row);
    qint64 addAttachment(qint64 messageRowId, const AttachmentRow &row);
    // Joins an existing attachment to one more message.
    void joinAttachment(qint64 messageRowId, qint64 attachmentRowId);

    // Creates (or replaces) a real SQLite file at path, in rollback-journal mode, with the tables
    // of `layout`: values of columns that layout lacks are left out.
    void writeTo(const QString &path, DatabaseLayout layout = DatabaseLayout::current) const;
    // Writes the database in WAL mode, as the phone keeps it: the first messagesInMainFile messages
    // (with their joins and attachments) are in the main file at path, every later row only in
    // path + "-wal", which SQLite applies when the pair is opened.
    void writeWithWal(const QString &path, int messagesInMainFile) const;

    [[nodiscard]] bool isEmpty() const;

    // The Messages date forms: counts from 2001-01-01 00:00:00 UTC.
    static qint64 appleSeconds(const QDateTime &instant);
    static qint64 appleNanoseconds(const QDateTime &instant);

    // The table definitions, for tests that build a database of their own (for example in WAL mode).
    static QStringList schemaStatements();

private:
    void insertRows(SqliteDatabase &db, int firstMessage, int endMessage, bool withUnlinked) const;

    struct Handle {
        QString id, service;
    };
    std::vector<Handle> m_handles;
    std::vector<ChatRow> m_chats;
    std::vector<MessageRow> m_messages;
    std::vector<AttachmentRow> m_attachments;
    std::vector<std::pair<qint64, qint64>> m_messageAttachments; // message id, attachment id
};

} // namespace quorlin::sample
