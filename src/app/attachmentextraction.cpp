/*
 * Copies a conversation's attachments out of a backup snapshot into a folder chosen by
 * AttachmentService, on a background task that reports results as they finish. extractionItems
 * flattens messages into items that carry their message and attachment indexes.
 * extractAttachmentsInBackground runs runExtraction on the global pool. That loop finds each
 * source through the manifest, reuses copies already on disk, and hands the rest to a private pool
 * of four threads. Results come in completion order, so a consumer places them by their indexes.
 * Cancelling the future stops new copies from being queued, and queued copies that have not
 * started are skipped.
 */
#include "app/attachmentextraction.h"

#include "backup/attachmentservice.h"
#include "backup/backupmanifestservice.h"
#include "support/applogger.h"

#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent>

namespace quorlin {

namespace {

// The loop over items runs on the caller's pool thread; only the copies themselves use this many
// threads.
constexpr int parallelCopies = 4;

void logFailure(const Attachment &attachment, const QString &description)
{
    AppLogger::error(QStringLiteral("Attachment extract failed: ") + attachment.originalFilename +
                         QStringLiteral(" backupPath=") + attachment.backupRelativePath +
                         QStringLiteral(" error=") + description,
                     AppLogger::sms());
}

// Copies under a temporary name and renames into place, so that a stopped or failed copy never
// leaves a truncated file that a later load would take for a finished copy.
void copyIntoPlace(const QString &source, const QString &target)
{
    // The random suffix stops two copies aimed at the same target from writing to the same
    // temporary file.
    const QString temporary =
        target + QStringLiteral(".partial-") + QUuid::createUuid().toString(QUuid::Id128);
    QFile file(source);
    if (!file.copy(temporary))
        throw FileSystemError(
            QStringLiteral("Cannot copy %1 to %2: %3").arg(source, target, file.errorString()));
    if (!QFile::rename(temporary, target)) {
        QFile::remove(temporary);
        // Another attachment of the same name got there first; its copy is the one used.
        if (!QFileInfo::exists(target))
            throw FileSystemError(QStringLiteral("Cannot move the copy into %1").arg(target));
    }
}

// The file in the snapshot and the copy's location for one attachment.
struct CopyPlan {
    ExtractedAttachment outcome;
    Attachment attachment;
    QString source;
    QString target;
};

void runExtraction(QPromise<ExtractedAttachment> &promise, std::shared_ptr<BackupManifestService> manifest,
                   const QString &chatGuid, const QList<ExtractionItem> &items)
{
    // Held in an optional because its constructor can throw, and the catch below reports every
    // item without it.
    std::optional<AttachmentService> service;
    try {
        service.emplace(*manifest, chatGuid);
    } catch (const QuorlinError &error) {
        // Without a folder nothing can be copied; every attachment stays unavailable.
        for (const ExtractionItem &item : items) {
            logFailure(item.attachment, error.description());
            promise.addResult(ExtractedAttachment{item.messageIndex, item.attachmentIndex, std::nullopt});
        }
        return;
    }

    QThreadPool copies;
    copies.setMaxThreadCount(parallelCopies);
    {
        for (const ExtractionItem &item : items) {
            if (promise.isCanceled()) {
                // Copies already started hold a reference to the promise, so they must finish
                // before this function returns.
                copies.waitForDone();
                return;
            }
            const Attachment &attachment = item.attachment;
            CopyPlan plan{ExtractedAttachment{item.messageIndex, item.attachmentIndex, std::nullopt},
                          attachment,
                          {},
                          {}};
            // Any failure here yields a result whose fileURL is empty, so the caller still hears
            // about every item handled.
            try {
                if (attachment.backupRelativePath.isEmpty())
                    throw AttachmentServiceError(400, QStringLiteral("Empty backup path for attachment: ") +
                                                          attachment.originalFilename);
                const std::optional<QString> source =
                    manifest->fileURLForRelativePath(attachment.backupRelativePath);
                if (!source)
                    throw AttachmentServiceError(404, QStringLiteral("Attachment not found in backup: ") +
                                                          attachment.backupRelativePath);
                plan.source = *source;
                plan.target = service->destinationRoot() + QLatin1Char('/') +
                              AttachmentService::targetFileName(attachment);
            } catch (const QuorlinError &error) {
                logFailure(attachment, error.description());
                promise.addResult(plan.outcome);
                continue;
            }
            // An existing target is taken as a finished copy, because copyIntoPlace only ever
            // gives that name to a complete file.
            if (QFileInfo::exists(plan.target)) {
                plan.outcome.fileURL = plan.target;
                promise.addResult(plan.outcome);
                continue;
            }
            // The plan is captured by value, so each task owns its paths. The promise is captured
            // by reference, which holds because the pool is drained before runExtraction returns.
            copies.start([&promise, plan]() mutable {
                if (promise.isCanceled())
                    return;
                try {
                    copyIntoPlace(plan.source, plan.target);
                    plan.outcome.fileURL = plan.target;
                } catch (const QuorlinError &error) {
                    logFailure(plan.attachment, error.description());
                }
                // A failed copy still reports its result, with no fileURL.
                promise.addResult(plan.outcome);
            });
        }
    }
    copies.waitForDone();
}

} // namespace

// For messages with 2, 0 and 1 attachments, the items are (0,0), (0,1) and (2,0), in message
// order.
QList<ExtractionItem> extractionItems(const QList<Message> &messages)
{
    QList<ExtractionItem> items;
    for (int m = 0; m < messages.size(); ++m)
        for (int a = 0; a < messages[m].attachments.size(); ++a)
            items.append(ExtractionItem{m, a, messages[m].attachments[a]});
    return items;
}

QFuture<ExtractedAttachment> extractAttachmentsInBackground(std::shared_ptr<BackupManifestService> manifest,
                                                            const QString &chatGuid,
                                                            QList<ExtractionItem> items)
{
    // The moved-in shared pointer keeps the manifest alive for the whole background run, even if
    // the caller lets go of its own copy.
    return QtConcurrent::run([manifest = std::move(manifest), chatGuid,
                              items = std::move(items)](QPromise<ExtractedAttachment> &promise) {
        runExtraction(promise, manifest, chatGuid, items);
    });
}

} // namespace quorlin
