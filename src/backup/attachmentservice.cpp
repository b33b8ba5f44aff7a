#include "backup/attachmentservice.h"

#include "backup/attachmentcopyindex.h"
#include "backup/attachmentnaming.h"
#include "backup/backupfilecipher.h"
#include "backup/backupmanifestservice.h"
#include "backup/decryptedfiles.h"
#include "support/logging.h"
#include "support/safefile.h"
#include "support/supportfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace quorlin {

AttachmentService::AttachmentService(BackupManifestService &manifest, const QString &chatGuid)
    : m_manifest(manifest), m_chatGuid(chatGuid)
{
    ensureSupportFolders();
    // Plaintext of an encrypted backup stays in the private folder, apart from plain copies.
    const QString base =
        manifest.isEncrypted() ? decryptedFilesFolder() + QStringLiteral("/Extracted") : extractionFolder();
    m_destinationRoot =
        base + QLatin1Char('/') + folderNameForChatGuid(chatGuid) + QStringLiteral("/attachments");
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
    if (isPlainFileName(chatGuid) && !chatGuid.contains(QLatin1Char('_')) && utf8.size() <= maxNameBytes)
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

PlannedCopy AttachmentService::planCopy(const Attachment &attachment, AttachmentCopyIndex &index) const
{
    if (attachment.backupRelativePath.isEmpty())
        throw AttachmentServiceError(400, QStringLiteral("Empty backup path for attachment: ") +
                                              attachment.originalFilename);
    const std::optional<StoredFile> source =
        m_manifest.storedFileForRelativePath(attachment.backupRelativePath);
    if (!source)
        throw AttachmentServiceError(404, QStringLiteral("Attachment not found in backup: ") +
                                              attachment.backupRelativePath);
    const QFileInfo stored(source->path);
    if (!stored.isFile())
        throw FileSystemError(
            QStringLiteral("Cannot copy %1: the backup holds no such file").arg(source->path));

    // The stored file's name is its manifest fileID.
    const AttachmentCopyIndex::Slot slot =
        index.assign(baseCopyName(attachment), CopyOrigin{stored.fileName(), stored.size()});
    PlannedCopy copy;
    copy.sourceRoot = m_manifest.backupRoot();
    copy.source = source->path;
    copy.target = m_destinationRoot + QLatin1Char('/') + slot.fileName;
    copy.needsCopy = slot.needsCopy;
    copy.key = source->key;
    copy.plainSize = source->plainSize;
    return copy;
}

void AttachmentService::performCopy(const PlannedCopy &copy)
{
    // Only a regular file beneath the snapshot is copied: a link there could point at any private
    // file, and a FIFO would block the load.
    if (!copy.needsCopy)
        return;
    if (copy.key)
        decryptBackupFile(*copy.key, copy.sourceRoot, copy.source, copy.target, copy.plainSize);
    else
        copySnapshotFile(copy.sourceRoot, copy.source, copy.target);
}

Attachment AttachmentService::extractAttachment(const Attachment &attachment) const
{
    AttachmentCopyIndex index(m_destinationRoot);
    const PlannedCopy copy = planCopy(attachment, index);
    index.save();
    performCopy(copy);
    Attachment extracted = attachment;
    extracted.filePath = copy.target;
    return extracted;
}

void AttachmentService::logFailure(const Attachment &attachment, const QString &description)
{
    qCWarning(lcSms).noquote().nospace() << QStringLiteral("Attachment extract failed: ") +
                                                attachment.originalFilename + QStringLiteral(" backupPath=") +
                                                attachment.backupRelativePath + QStringLiteral(" error=") +
                                                description;
}

QList<PlannedCopy> AttachmentService::planExtraction(const QList<Message> &messages) const
{
    QList<PlannedCopy> copies;
    AttachmentCopyIndex index(m_destinationRoot);
    for (qsizetype m = 0; m < messages.size(); ++m) {
        const Message &message = messages.at(m);
        for (qsizetype a = 0; a < message.fileCount(); ++a) {
            try {
                PlannedCopy copy = planCopy(message.file(a), index);
                copy.message = m;
                copy.attachment = a;
                copies.append(std::move(copy));
            } catch (const QuorlinError &error) {
                logFailure(message.file(a), error.description());
            }
        }
    }
    try {
        index.save();
    } catch (const QuorlinError &error) {
        // The copies are still right; the next load only names them again.
        qCWarning(lcSms).noquote().nospace() << error.description();
    }
    return copies;
}

QList<Message> AttachmentService::applyExtraction(QList<Message> messages, const QList<PlannedCopy> &copies)
{
    for (const PlannedCopy &copy : copies) {
        if (copy.message < 0 || copy.message >= messages.size())
            continue;
        Message &message = messages[copy.message];
        if (copy.attachment < 0 || copy.attachment >= message.fileCount())
            continue;
        if (QFileInfo(copy.target).isFile())
            message.file(copy.attachment).filePath = copy.target;
    }
    return messages;
}

QList<Message> AttachmentService::extractAttachments(QList<Message> messages) const
{
    const QList<PlannedCopy> copies = planExtraction(messages);
    for (const PlannedCopy &copy : copies) {
        try {
            performCopy(copy);
        } catch (const QuorlinError &error) {
            logFailure(messages.at(copy.message).file(copy.attachment), error.description());
        }
    }
    return applyExtraction(std::move(messages), copies);
}

} // namespace quorlin
