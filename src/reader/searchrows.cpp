#include "reader/smsreaderservice.h"

#include "reader/summaryinfo.h"
#include "reader/textcaps.h"

#include <QHash>

#include <algorithm>

namespace quorlin {

namespace {

// The file names of every attachment, by message row id.
QHash<qint64, QStringList> attachmentNamesByMessage(SqliteDatabase &db, const DatabaseColumns &columns)
{
    constexpr qsizetype cap = textcaps::fieldCharacters;
    SqliteStatement rows = db.prepare(
        QStringLiteral("SELECT maj.message_id AS msg_id,\n  ") +
        columns.attachmentText(QStringLiteral("transfer_name"), QStringLiteral("transfer_name"), cap) +
        QStringLiteral(",\n  ") +
        textcaps::select(QStringLiteral("a.filename"), QStringLiteral("filename"), cap) +
        QStringLiteral("\nFROM message_attachment_join maj JOIN attachment a ON a.ROWID = maj.attachment_id\n"
                       "ORDER BY maj.message_id, a.ROWID"));
    const int messageColumn = rows.requireColumn("msg_id");
    const int transferColumn = rows.requireColumn("transfer_name");
    const int fileColumn = rows.requireColumn("filename");
    QHash<qint64, QStringList> names;
    while (rows.next()) {
        const std::optional<qint64> message = rows.optionalIntAt(messageColumn);
        if (!message)
            continue;
        QString name = textcaps::capped(rows.optionalTextAt(transferColumn), cap).value_or(QString());
        if (name.isEmpty()) {
            const QString path = textcaps::capped(rows.optionalTextAt(fileColumn), cap).value_or(QString());
            name = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
        }
        // A link preview's picture is stored under a made-up name that nobody sent.
        if (!name.isEmpty() && !name.endsWith(QLatin1String(".pluginPayloadAttachment")))
            names[*message].append(name);
    }
    return names;
}

// Tapbacks and poll votes are shown on the message they name, never as rows of their own.
bool isTapback(std::optional<qint64> code)
{
    return code && ((*code >= 2000 && *code <= 2005) || (*code >= 3000 && *code <= 3005) || *code == 4000);
}

} // namespace

QString SMSReaderService::searchRowsStatement(const DatabaseColumns &columns)
{
    // Only a link preview's and a poll's payloads are read: other balloons' payloads can be large
    // and say nothing.
    const bool hasPayloads = columns.hasMessageColumn(QStringLiteral("payload_data")) &&
                             columns.hasMessageColumn(QStringLiteral("balloon_bundle_id"));
    const QString linkPayload =
        hasPayloads
            ? QStringLiteral("CASE WHEN m.balloon_bundle_id = 'com.apple.messages.URLBalloonProvider' "
                             "THEN m.payload_data END AS link_payload,\n  "
                             "CASE WHEN m.balloon_bundle_id = 'com.apple.messages.Polls' "
                             "THEN m.payload_data END AS poll_payload")
            : QStringLiteral("NULL AS link_payload,\n  NULL AS poll_payload");
    // The chat is looked up per message, so a message joined to two chats is still one row. A
    // recently deleted message is found through its Recently Deleted link. One joined to no chat
    // belongs to the list's entry of its sender's messages outside any conversation, whose id is
    // the handle's row id, plus one, negated (0 for no handle).
    const QString recoverableChat =
        columns.hasRecoverableMessages()
            ? QStringLiteral("(SELECT MIN(rmj.chat_id) FROM chat_recoverable_message_join rmj\n"
                             "   WHERE rmj.message_id = m.ROWID),\n   ")
            : QString();
    return QStringLiteral("SELECT\n"
                          "  m.ROWID AS row_id,\n"
                          "  COALESCE((SELECT MIN(cmj.chat_id) FROM chat_message_join cmj\n"
                          "   WHERE cmj.message_id = m.ROWID),\n   ") +
           recoverableChat + QStringLiteral("-(COALESCE(h.ROWID, 0) + 1)) AS chat_id,\n  ") +
           textcaps::select(QStringLiteral("m.guid"), QStringLiteral("guid"), textcaps::fieldCharacters) +
           QStringLiteral(",\n  ") +
           textcaps::select(QStringLiteral("m.text"), QStringLiteral("text"), textcaps::bodyCharacters) +
           QStringLiteral(",\n"
                          "  m.attributedBody AS attributed_body,\n"
                          "  m.date AS date,\n"
                          "  m.is_from_me AS is_from_me,\n  ") +
           columns.messageColumn(QStringLiteral("associated_message_type"),
                                 QStringLiteral("associated_message_type"), QStringLiteral("0")) +
           QStringLiteral(",\n  ") +
           columns.messageColumn(QStringLiteral("message_summary_info"), QStringLiteral("summary_info")) +
           QStringLiteral(",\n  ") +
           columns.messageColumn(QStringLiteral("part_count"), QStringLiteral("part_count")) +
           QStringLiteral(",\n  ") + linkPayload + QStringLiteral(",\n  ") +
           textcaps::select(QStringLiteral("h.id"), QStringLiteral("handle_id"), textcaps::fieldCharacters) +
           QStringLiteral("\nFROM message m\n"
                          "LEFT JOIN handle h ON m.handle_id = h.ROWID\n"
                          "ORDER BY row_id");
}

qint64 SMSReaderService::messageRowCount() const
{
    qint64 count = 0;
    read([&](SqliteDatabase &db) {
        SqliteStatement rows = db.prepare(QStringLiteral("SELECT COUNT(*) AS n FROM message"));
        if (rows.next())
            count = std::max<qint64>(0, rows.optionalIntAt(0).value_or(0));
    });
    return count;
}

void SMSReaderService::forEachSearchRow(const std::function<bool(SearchRow &)> &visit) const
{
    read([&](SqliteDatabase &db) {
        const QHash<qint64, QStringList> names = attachmentNamesByMessage(db, *m_columns);
        SqliteStatement rows = db.prepare(searchRowsStatement(*m_columns));
        const int rowId = rows.requireColumn("row_id");
        const int chatId = rows.requireColumn("chat_id");
        const int guid = rows.requireColumn("guid");
        const int text = rows.requireColumn("text");
        const int attributedBody = rows.requireColumn("attributed_body");
        const int date = rows.requireColumn("date");
        const int isFromMe = rows.requireColumn("is_from_me");
        const int associatedType = rows.requireColumn("associated_message_type");
        const int summaryInfo = rows.requireColumn("summary_info");
        const int partCount = rows.requireColumn("part_count");
        const int handle = rows.requireColumn("handle_id");
        const int linkPayload = rows.requireColumn("link_payload");
        const int pollPayload = rows.requireColumn("poll_payload");
        SearchRow row;
        while (rows.next()) {
            const std::optional<qint64> id = rows.optionalIntAt(rowId);
            if (!id || isTapback(rows.optionalIntAt(associatedType)))
                continue;
            // What the author withdrew is not shown, so it must not be found either.
            if (const std::optional<QByteArray> summary = rows.optionalBlobAt(summaryInfo);
                summary && !summary->isEmpty()) {
                const std::optional<SummaryInfo> info = parseSummaryInfo(*summary);
                const qint64 parts = std::max<qint64>(1, rows.optionalIntAt(partCount).value_or(1));
                if (info && info->hasRetractedParts && info->retractsAllOf(parts))
                    continue;
            }
            row.rowId = *id;
            row.chatId = rows.optionalIntAt(chatId).value_or(0);
            row.guid =
                textcaps::capped(rows.optionalTextAt(guid), textcaps::fieldCharacters).value_or(QString());
            row.rawDate = rows.optionalIntAt(date).value_or(0);
            row.isFromMe = rows.optionalIntAt(isFromMe) == 1;
            row.handle = textcaps::capped(rows.optionalTextAt(handle), textcaps::fieldCharacters);
            row.text = textcaps::capped(rows.optionalTextAt(text), textcaps::bodyCharacters);
            // The archived body is decoded only where the plain text is missing, so only read then.
            row.attributedBody.reset();
            if (!row.text || row.text->isEmpty())
                row.attributedBody = rows.optionalBlobAt(attributedBody);
            row.attachmentNames = names.value(*id);
            row.linkPayload = rows.optionalBlobAt(linkPayload);
            row.pollPayload = rows.optionalBlobAt(pollPayload);
            if (!visit(row))
                return;
        }
    });
}

} // namespace quorlin
