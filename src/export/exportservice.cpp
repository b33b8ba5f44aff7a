#include "export/exportservice.h"

#include "backup/attachmentcopyindex.h"
#include "backup/attachmentnaming.h"
#include "export/attachmentfile.h"
#include "export/csvwriter.h"
#include "export/heictranscoder.h"
#include "export/htmlwriter.h"
#include "export/pdfrenderer.h"
#include "export/thumbnail.h"
#include "export/transcriptwriter.h"
#include "support/filetree.h"
#include "support/logging.h"
#include "support/quorlinerror.h"
#include "support/supportfolders.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <filesystem>
#include <system_error>

namespace quorlin {

namespace {

// Replaces the file only once every byte is written, so a failed export leaves no partial file.
void writeAtomically(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileSystemError(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileSystemError(reason);
    }
    if (!file.commit())
        throw FileSystemError(file.errorString());
}

// What an export copy is made from: the attachment row when it is known (the same attachment of
// the same conversation in every load), else the file itself.
CopyOrigin exportOrigin(const Attachment &attachment, const QString &variant)
{
    const QFileInfo file(attachment.filePath);
    const QString key = attachment.guid.isEmpty() ? QStringLiteral("file:") + file.canonicalFilePath()
                                                  : QStringLiteral("guid:") + attachment.guid;
    return {key + variant, file.size()};
}

// How the page shows a picture's file. The browser decodes the copy, but the page shows as a
// picture only what the other formats would draw: a file of a refused format (SVG, ...) is linked as
// a file, and a picture over the size limit is named too large. Only the header is read. A damaged
// file of an allowed format stays a picture, as the browser is left to try.
PictureVerdict htmlPictureVerdict(const Attachment &attachment)
{
    if (attachment.kind != Attachment::Kind::image && attachment.kind != Attachment::Kind::sticker)
        return PictureVerdict::decodable;
    const PictureProbe probe = probePicture(attachment.filePath);
    if (probe.verdict == PictureVerdict::tooLarge)
        return PictureVerdict::tooLarge;
    if (!probe.format.isEmpty() && !isAllowedPictureFormat(probe.format))
        return PictureVerdict::notAPicture;
    return PictureVerdict::decodable;
}

// Where the copy record of an export's attachments folder lives: in the cache, keyed by the folder,
// so the folder people share holds only what its page shows.
QString exportCopyRecordPath(const QString &attachmentsFolder)
{
    const QString folder = QDir(cacheFolder()).filePath(QStringLiteral("ExportCopies"));
    QDir().mkpath(folder);
    const QString canonical = QFileInfo(attachmentsFolder).canonicalFilePath();
    const QByteArray key =
        QCryptographicHash::hash(
            (canonical.isEmpty() ? QDir::cleanPath(attachmentsFolder) : canonical).toUtf8(),
            QCryptographicHash::Sha256)
            .toHex();
    return QDir(folder).filePath(QString::fromLatin1(key) + QStringLiteral(".json"));
}

} // namespace

ExportResult ExportService::exportChat(const Chat &chat, ExportFormat format, const QString &destination,
                                       const ExportOptions &options,
                                       const ExportProgressCallback &progress) const
{
    ExportProgressReporter reporter(progress);
    reporter.expectMessages(chat.items.size());
    switch (format) {
    case ExportFormat::csv:
        writeAtomically(destination, renderCsv(chat).toUtf8());
        reporter.allMessagesWritten();
        break;
    case ExportFormat::text:
        writeAtomically(destination, renderTranscript(chat).toUtf8());
        reporter.allMessagesWritten();
        break;
    case ExportFormat::html:
        return exportHTMLFolder(destination, chat, options, &reporter);
    case ExportFormat::pdf:
        // Atomic too: an interrupted export must not leave a truncated document behind.
        writeAtomically(destination, renderPDF(chat, options, &reporter));
        break;
    }
    return {destination, countMissingAttachments(chat)};
}

ExportResult ExportService::exportHTMLFolder(const QString &folder, const Chat &chat,
                                             const ExportOptions &options,
                                             ExportProgressReporter *progress) const
{
    makeFolder(folder);
    const QString attachmentsFolder = QDir(folder).filePath(QStringLiteral("attachments"));
    makeFolder(attachmentsFolder);
    if (progress) {
        qsizetype attachments = 0;
        for (const Message &message : chat.items)
            attachments += message.fileCount(); // sticker tapbacks' pictures are copied too
        progress->expectAttachments(attachments);
    }
    int missing = 0;
    AttachmentCopyIndex index(attachmentsFolder, exportCopyRecordPath(attachmentsFolder));
    // Copying the attachments is the slow part of this format; the page itself is built in one go.
    const QString page =
        renderHTML(chat, options, [this, &index, &missing, progress](const Attachment &attachment) {
            // The page draws a link preview from its address; its picture would be a file nobody sees.
            AttachmentLink link = attachment.kind == Attachment::Kind::link
                                      ? AttachmentLink()
                                      : copyAttachmentForHTML(attachment, index);
            if (link.path.isEmpty() && attachment.kind != Attachment::Kind::link)
                ++missing;
            if (progress)
                progress->attachmentPrepared();
            return link;
        });
    try {
        index.save();
    } catch (const QuorlinError &error) {
        // This export's copies and links are right; a later export only names them again.
        qCWarning(lcExport).noquote().nospace() << error.description();
    }
    writeAtomically(QDir(folder).filePath(QStringLiteral("chat.html")), page.toUtf8());
    if (progress)
        progress->allMessagesWritten();
    return {folder, missing};
}

AttachmentLink ExportService::copyAttachmentForHTML(const Attachment &attachment,
                                                    AttachmentCopyIndex &index) const
{
    if (!attachmentFileAvailable(attachment))
        return {};
    const QDir folder(index.folder());
    const QString name = baseCopyName(attachment);
    const PictureVerdict verdict = htmlPictureVerdict(attachment);
    if (verdict == PictureVerdict::decodable && isHEIC(attachment)) {
        // The converted picture takes part in the naming rule, so it never replaces a real JPEG.
        const QString jpegBase = QFileInfo(name).completeBaseName() + QStringLiteral(".jpg");
        const AttachmentCopyIndex::Slot slot =
            index.assign(jpegBase, exportOrigin(attachment, QStringLiteral("#jpeg")));
        if (!slot.needsCopy || transcodeToJPEG(attachment.filePath, folder.filePath(slot.fileName)))
            return QStringLiteral("attachments/") + slot.fileName;
        qCWarning(lcExport).noquote().nospace()
            << QStringLiteral("HEIC\u2192JPEG transcode failed, falling back to original: ") +
                   attachment.originalFilename;
    }
    const AttachmentCopyIndex::Slot slot = index.assign(name, exportOrigin(attachment, QString()));
    try {
        if (slot.needsCopy)
            copyFileAtomically(attachment.filePath, folder.filePath(slot.fileName));
    } catch (const QuorlinError &error) {
        qCWarning(lcExport).noquote().nospace()
            << QStringLiteral("Attachment copy failed: ") + error.description();
        return {};
    }
    return {QStringLiteral("attachments/") + slot.fileName, verdict};
}

bool ExportService::isHEIC(const Attachment &attachment)
{
    const QString mime = attachment.mimeType.toLower();
    if (mime == QLatin1String("image/heic") || mime == QLatin1String("image/heif"))
        return true;
    const QString extension = QFileInfo(attachment.originalFilename).suffix().toLower();
    return extension == QLatin1String("heic") || extension == QLatin1String("heif");
}

} // namespace quorlin
