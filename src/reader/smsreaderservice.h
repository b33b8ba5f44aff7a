#pragma once

#include "model/attachment.h"
#include "model/message.h"
#include "reader/chatsummary.h"
#include "reader/databasecolumns.h"
#include "reader/smsreadererror.h"
#include "support/sqlitedatabase.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace quorlin {

// Reads the private copy of a device's Messages database (sms.db). Only SELECT statements are
// issued; one fetch runs all its statements under one lock, so a service is safe to share but
// serialises its callers.
class SMSReaderService {
public:
    // Opens the file; throws SMSReaderError (databaseOpen) when it is not a readable database.
    explicit SMSReaderService(const QString &databasePath);

    // ---- The conversation list -------------------------------------------------------------
    // One summary per conversation, chats of the same correspondent or group merged, newest
    // activity first. Every statement runs inside one read access; database errors pass through.
    [[nodiscard]] QList<ChatSummary> fetchChatSummaries() const;

    // ---- What changed since an earlier read -----------------------------------------------------
    // A cheap mark of each conversation, to tell whether it changed without loading it: a text
    // that differs when a message is added or removed, or the chats, name or participants change.
    // `edited` holds the conversations with a message edited or unsent after `editedSince` (the
    // database's raw date), and `editedUpTo` the latest such date seen (at least `editedSince`).
    struct ConversationChanges {
        QHash<qint64, QString> marks; // by summary id, the entries of messages outside any chat included
        QSet<qint64> edited;
        qint64 editedUpTo = 0;
    };
    // A handful of statements over the chat and join tables, never the messages' rows, except for
    // edits, which only a scan of the message table finds. Database errors pass through.
    [[nodiscard]] ConversationChanges fetchConversationChanges(qint64 editedSince) const;

    // ---- Handles for the address book -------------------------------------------------------
    // Every handle's address ("+14155550132", "maya@example.com") with its row's country ("us"),
    // empty where the row has none or the layout has no such column. Database errors pass through.
    [[nodiscard]] QHash<QString, QString> fetchHandleCountries() const;

    // ---- Loading one conversation ----------------------------------------------------------
    // Date bounds of a load; both ends are inclusive.
    struct LoadOptions {
        std::optional<QDateTime> from;
        std::optional<QDateTime> to;
    };

    // A statement of a load with its positional arguments, exposed so that the statement pieces
    // can be checked (and timed) without the mapping.
    struct Query {
        QString sql;
        std::vector<QVariant> arguments;
    };

    // The messages of the merged chats in ascending date order, with bodies, reactions and
    // attachment rows: two statements however long the conversation is. Throws DatabaseError.
    [[nodiscard]] QList<Message> fetchMessages(const QList<qint64> &chatIds,
                                               const LoadOptions &options = {}) const;
    // The messages that no chat links to, from the handle with this row id (0: those without a
    // handle), loaded as a conversation's are. Throws DatabaseError.
    [[nodiscard]] QList<Message> fetchOrphanedMessages(qint64 handle, const LoadOptions &options = {}) const;
    // The attachment rows of the merged chats by message row id, in result order.
    [[nodiscard]] QHash<qint64, QList<Attachment>> fetchAttachments(const QList<qint64> &chatIds) const;

    // ---- Reading every message for the search index ----------------------------------------
    // One message as the search index takes it. The body is left undecoded, so that the caller
    // can spread that work over threads.
    struct SearchRow {
        qint64 rowId = 0;
        qint64 chatId = 0; // the smallest chat row id the message is joined to
        QString guid;
        qint64 rawDate = 0;
        bool isFromMe = false;
        std::optional<QString> handle;
        std::optional<QString> text;
        std::optional<QByteArray> attributedBody;
        QStringList attachmentNames;           // as sent, else the stored file's name
        std::optional<QByteArray> linkPayload; // a link preview's archived metadata
        std::optional<QByteArray> pollPayload; // a poll's archived balloon
    };
    // Every message that shows as a bubble, in row order: tapbacks and wholly withdrawn messages
    // are left out. `visit` returns false to stop early. Throws DatabaseError.
    void forEachSearchRow(const std::function<bool(SearchRow &)> &visit) const;
    // How many rows the message table has: an upper bound of what forEachSearchRow visits.
    [[nodiscard]] qint64 messageRowCount() const;
    [[nodiscard]] static QString searchRowsStatement(const DatabaseColumns &columns);

    // The columns this database has, read on first use. Throws like a fetch.
    [[nodiscard]] DatabaseColumns databaseColumns() const;
    [[nodiscard]] static Query messagesQuery(const DatabaseColumns &columns, const QList<qint64> &chatIds,
                                             const LoadOptions &options);
    [[nodiscard]] static Query attachmentsQuery(const DatabaseColumns &columns, const QList<qint64> &chatIds);
    [[nodiscard]] static Query orphanedMessagesQuery(const DatabaseColumns &columns, qint64 handle,
                                                     const LoadOptions &options);
    [[nodiscard]] static Query orphanedAttachmentsQuery(const DatabaseColumns &columns, qint64 handle);
    // The database's nanosecond form of an instant.
    [[nodiscard]] static qint64 nanosecondBound(const QDateTime &instant);
    // Link previews and stickers recognised before the MIME type is consulted.
    [[nodiscard]] static std::optional<Attachment::Kind>
    specialAttachmentKind(const QString &uti, const QString &filePath, qint64 stickerFlag);
    // Short date and short time texts of the user's locale; both absent without an instant.
    [[nodiscard]] static std::pair<std::optional<QString>, std::optional<QString>>
    formatDateAndTime(const std::optional<QDateTime> &instant);

private:
    // Runs `work` under the queue lock inside one read transaction, so that all its statements see
    // one state of the file. The database's columns are read before the first work.
    void read(const std::function<void(SqliteDatabase &)> &work) const;

    // Loading one conversation: run while the queue is held.
    class DateTimeTexts;   // the display texts of one load, remembered per local day
    class HandleTexts;     // the handles of one load, each made into text once
    struct MessageColumns; // result-column positions of the message statement, resolved once
    [[nodiscard]] QHash<qint64, QList<Attachment>> attachmentsByMessage(const QList<qint64> &chatIds) const;
    [[nodiscard]] QHash<qint64, QList<Attachment>> attachmentsByMessage(const Query &query) const;
    // One load: the message statement, the attachments by message, and a bound for the list's size.
    [[nodiscard]] QList<Message> loadMessages(const Query &messages, const Query &attachments,
                                              qint64 expectedRows) const;
    // The chat_message_join rows of the chats: at least as many as the messages they hold.
    [[nodiscard]] qint64 joinedRowCount(const QList<qint64> &chatIds) const;
    // Maps one message row into a new message; its reactions and quote are added by the caller
    // once every row has been seen.
    static void mapRow(const SqliteStatement &row, const MessageColumns &columns,
                       const QHash<qint64, QList<Attachment>> &attachments, DateTimeTexts &texts,
                       HandleTexts &handles, Message &message);
    // Edits and unsending recorded in the row's summary, applied to the mapped message.
    static void applySummary(const SqliteStatement &row, const MessageColumns &columns, Message &message);

    QString m_path;
    std::unique_ptr<SqliteDatabase> m_db;
    mutable std::optional<DatabaseColumns> m_columns; // guarded by m_queue
    mutable std::mutex m_queue;                       // the serial queue: one fetch at a time
};

// 2001-01-01 00:00:00 UTC plus the raw database date: nanoseconds above 10^12, seconds otherwise,
// none for 0.
[[nodiscard]] std::optional<QDateTime> dateFromAppleTimestamp(qint64 raw);

} // namespace quorlin
