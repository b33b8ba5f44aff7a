#include "backup/attachmentservice.h"

#include "backup/backupmanifestservice.h"
#include "support/applogger.h"
#include "support/safefile.h"
#include "support/supportfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

namespace quorlin {

namespace {

// A database-supplied name must stay one entry inside the folder it is joined to.
bool isSafeFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

QString preferredExtension(const QString &mimeType)
{
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(mimeType);
    return type.isValid() ? type.preferredSuffix() : QString();
}

} // namespace

AttachmentService::AttachmentService(BackupManifestService &manifest, const QString &chatGuid)
    : m_manifest(manifest), m_chatGuid(chatGuid)
{
    ensureSupportFolders();
    m_destinationRoot = extractionFolder() + QLatin1Char('/') + folderNameForChatGuid(chatGuid) +
                        QStringLiteral("/attachments");
    if (!QDir().mkpath(m_destinationRoot))
        throw FileSystemError(
            QStringLiteral("Cannot create the attachment folder %1").arg(m_destinationRoot));
}

QString AttachmentService::folderNameForChatGuid(const QString &chatGuid)
{
    // Ordinary guids ("iMessage;-;+15551234567") are their own folder name. Any other guid gets
    // a readable form followed by "_" and a hash of the whole guid; plain names never hold "_",
    // so no two guids share a folder ("a/b" and "a_b" once did). Deterministic, so that the folder
    // still works as a cache across loads.
    constexpr qsizetype maxNameBytes = 200; // well inside the usual 255-byte limit
    const QByteArray utf8 = chatGuid.toUtf8();
    if (isSafeFileName(chatGuid) && !chatGuid.contains(QLatin1Char('_')) && utf8.size() <= maxNameBytes)
        return chatGuid;
    QString readable = chatGuid;
    readable.replace(QLatin1Char('/'), QLatin1Char('_')).replace(QChar(u'\0'), QLatin1Char('_'));
    while (readable.toUtf8().size() > maxNameBytes - 17)
        readable.chop(1);
    if (readable.size() > 0 && readable.back().isHighSurrogate())
        readable.chop(1);
    const QByteArray hash = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex().left(16);
    return readable + QLatin1Char('_') + QString::fromLatin1(hash);
}

QString AttachmentService::targetFileName(const Attachment &attachment)
{
    if (isSafeFileName(attachment.originalFilename))
        return attachment.originalFilename;
    QString name = attachment.id.toString(QUuid::WithoutBraces).toUpper();
    const QString extension = preferredExtension(attachment.mimeType);
    if (!extension.isEmpty())
        name += QLatin1Char('.') + extension;
    return name;
}

Attachment AttachmentService::extractAttachment(const Attachment &attachment) const
{
    if (attachment.backupRelativePath.isEmpty())
        throw AttachmentServiceError(400, QStringLiteral("Empty backup path for attachment: ") +
                                              attachment.originalFilename);
    const std::optional<QString> source = m_manifest.fileURLForRelativePath(attachment.backupRelativePath);
    if (!source)
        throw AttachmentServiceError(404, QStringLiteral("Attachment not found in backup: ") +
                                              attachment.backupRelativePath);

    const QString target = m_destinationRoot + QLatin1Char('/') + targetFileName(attachment);
    // Only a regular file beneath the snapshot is copied: a link there could point at any private
    // file, and a FIFO would block the load.
    if (!QFileInfo::exists(target))
        copySnapshotFile(m_manifest.backupRoot(), *source, target);
    Attachment extracted = attachment;
    extracted.fileURL = target;
    return extracted;
}

QList<Message> AttachmentService::extractAttachments(QList<Message> messages) const
{
    for (Message &message : messages) {
        for (Attachment &attachment : message.attachments) {
            try {
                attachment = extractAttachment(attachment);
            } catch (const QuorlinError &error) {
                AppLogger::error(QStringLiteral("Attachment extract failed: ") + attachment.originalFilename +
                                     QStringLiteral(" backupPath=") + attachment.backupRelativePath +
                                     QStringLiteral(" error=") + error.description(),
                                 AppLogger::sms());
            }
        }
    }
    return messages;
}

} // namespace quorlin
