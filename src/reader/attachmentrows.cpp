#include "reader/smsreaderservice.h"

#include "reader/idplaceholders.h"
#include "reader/textcaps.h"

#include <sqlite3.h>

namespace quorlin {

namespace {

QString attachmentsStatementHead(const DatabaseColumns &columns)
{
    // Attachments are always found through the join table: older layouts have no
    // "cache_has_attachments" flag to say which messages have any.
    // Texts are cut in the statement (textcaps), so a huge value never reaches the program whole.
    constexpr qsizetype cap = textcaps::fieldCharacters;
    return QStringLiteral("SELECT DISTINCT\n"
                          "  maj.message_id AS msg_id,\n"
                          "  a.ROWID AS att_id,\n  ") +
           textcaps::select(QStringLiteral("a.guid"), QStringLiteral("guid"), cap) + QStringLiteral(",\n  ") +
           textcaps::select(QStringLiteral("a.filename"), QStringLiteral("filename"), cap) +
           QStringLiteral(",\n  ") +
           columns.attachmentText(QStringLiteral("mime_type"), QStringLiteral("mime_type"), cap) +
           QStringLiteral(",\n  ") +
           columns.attachmentText(QStringLiteral("transfer_name"), QStringLiteral("transfer_name"), cap) +
           QStringLiteral(",\n  ") +
           columns.attachmentColumn(QStringLiteral("total_bytes"), QStringLiteral("total_bytes")) +
           QStringLiteral(",\n  ") +
           columns.attachmentColumn(QStringLiteral("is_sticker"), QStringLiteral("is_sticker"),
                                    QStringLiteral("0")) +
           QStringLiteral(",\n  ") +
           columns.attachmentText(QStringLiteral("uti"), QStringLiteral("uti"), cap) +
           // Genmoji (iOS 18 and later): a picture with a description, and an identifier of its own.
           QStringLiteral(",\n  ") +
           columns.attachmentText(QStringLiteral("emoji_image_short_description"),
                                  QStringLiteral("genmoji_description"), cap) +
           QStringLiteral(",\n  ") +
           columns.attachmentText(QStringLiteral("emoji_image_content_identifier"),
                                  QStringLiteral("genmoji_identifier"), cap) +
           QStringLiteral("\nFROM attachment a\n"
                          "JOIN message_attachment_join maj ON maj.attachment_id = a.ROWID\n");
}

// The part after the last "/", trailing slashes ignored; a name without "/" is its own last part.
QString lastPathComponent(const QString &path)
{
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'), end - 1);
    return end == 0 ? QString() : path.mid(slash + 1, end - slash - 1);
}

} // namespace

SMSReaderService::Query SMSReaderService::attachmentsQuery(const DatabaseColumns &columns,
                                                           const QList<qint64> &chatIds)
{
    return {attachmentsStatementHead(columns) + QStringLiteral("JOIN ") + columns.messageLinks() +
                QStringLiteral(" cmj ON cmj.message_id = maj.message_id\nWHERE cmj.chat_id IN (") +
                idPlaceholders(chatIds.size()) + QLatin1Char(')'),
            idArguments(chatIds)};
}

SMSReaderService::Query SMSReaderService::orphanedAttachmentsQuery(const DatabaseColumns &columns,
                                                                   qint64 handle)
{
    return {attachmentsStatementHead(columns) +
                QStringLiteral("JOIN message m ON m.ROWID = maj.message_id\n"
                               "LEFT JOIN handle h ON h.ROWID = m.handle_id\nWHERE ") +
                columns.orphanCondition() + QStringLiteral(" AND COALESCE(h.ROWID, 0) = ?"),
            {QVariant(handle)}};
}

std::optional<Attachment::Kind>
SMSReaderService::specialAttachmentKind(const QString &uti, const QString &filePath, qint64 stickerFlag)
{
    if (uti == QLatin1String("com.apple.messages.URLBalloonProvider"))
        return Attachment::Kind::link;
    if (filePath.endsWith(QLatin1String(".pluginPayloadAttachment")))
        return Attachment::Kind::link;
    if (stickerFlag == 1)
        return Attachment::Kind::sticker;
    if (filePath.contains(QLatin1String("/Library/SMS/StickerCache/")))
        return Attachment::Kind::sticker;
    return std::nullopt;
}

QHash<qint64, QList<Attachment>> SMSReaderService::fetchAttachments(const QList<qint64> &chatIds) const
{
    if (chatIds.isEmpty())
        return {};
    QHash<qint64, QList<Attachment>> result;
    read([&](SqliteDatabase &) { result = attachmentsByMessage(chatIds); });
    return result;
}

QHash<qint64, QList<Attachment>> SMSReaderService::attachmentsByMessage(const QList<qint64> &chatIds) const
{
    if (chatIds.isEmpty())
        return {};
    return attachmentsByMessage(attachmentsQuery(*m_columns, chatIds));
}

QHash<qint64, QList<Attachment>> SMSReaderService::attachmentsByMessage(const Query &query) const
{
    QHash<qint64, QList<Attachment>> result;
    SqliteStatement statement = m_db->prepare(query.sql);
    statement.bindAll(query.arguments);

    // Column positions are resolved once rather than looked up by name in every row.
    const int messageIdColumn = statement.requireColumn("msg_id");
    const int guidColumn = statement.requireColumn("guid");
    const int filenameColumn = statement.requireColumn("filename");
    const int mimeTypeColumn = statement.requireColumn("mime_type");
    const int transferNameColumn = statement.requireColumn("transfer_name");
    const int totalBytesColumn = statement.requireColumn("total_bytes");
    const int stickerColumn = statement.requireColumn("is_sticker");
    const int utiColumn = statement.requireColumn("uti");
    const int genmojiDescriptionColumn = statement.requireColumn("genmoji_description");
    const int genmojiIdentifierColumn = statement.requireColumn("genmoji_identifier");
    while (statement.next()) {
        const std::optional<qint64> messageId = statement.optionalIntAt(messageIdColumn);
        if (!messageId)
            throw DatabaseError(SQLITE_MISMATCH, QStringLiteral("unexpected NULL in column msg_id"));
        constexpr qsizetype cap = textcaps::fieldCharacters;
        const std::optional<QString> filename =
            textcaps::capped(statement.optionalTextAt(filenameColumn), cap);
        const std::optional<QString> transferName =
            textcaps::capped(statement.optionalTextAt(transferNameColumn), cap);

        Attachment attachment;
        attachment.guid = textcaps::capped(statement.optionalTextAt(guidColumn), cap).value_or(QString());
        attachment.backupRelativePath = filename.value_or(QString());
        attachment.mimeType = textcaps::capped(statement.optionalTextAt(mimeTypeColumn), cap)
                                  .value_or(QStringLiteral("application/octet-stream"));
        const QString transfer = transferName ? *transferName : filename.value_or(QString());
        const QString last = lastPathComponent(transfer);
        attachment.originalFilename = last.isEmpty() ? transfer : last;
        attachment.totalBytes = statement.optionalIntAt(totalBytesColumn).value_or(0);
        const std::optional<Attachment::Kind> special = specialAttachmentKind(
            statement.optionalTextAt(utiColumn).value_or(QString()), attachment.backupRelativePath,
            statement.optionalIntAt(stickerColumn).value_or(0));
        attachment.kind = special ? *special : kindForMimeType(attachment.mimeType);
        std::optional<QString> description =
            textcaps::capped(statement.optionalTextAt(genmojiDescriptionColumn), cap);
        if ((description && !description->isEmpty()) ||
            !statement.optionalTextAt(genmojiIdentifierColumn).value_or(QString()).isEmpty())
            attachment.genmojiDescription = description.value_or(QString());
        result[*messageId].append(std::move(attachment));
    }
    return result;
}

} // namespace quorlin
