#include "snapshot/attachmentextraction.h"

#include "backup/attachmentservice.h"
#include "backup/backupmanifestservice.h"
#include "support/applogger.h"

#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

#include <vector>

namespace quorlin {

namespace {

constexpr int parallelCopies = 4;

void logFailure(const Attachment &attachment, const QString &description)
{
    AppLogger::error(QStringLiteral("Attachment extract failed: ") + attachment.originalFilename +
                         QStringLiteral(" backupPath=") + attachment.backupRelativePath +
                         QStringLiteral(" error=") + description,
                     AppLogger::sms());
}

ExtractedAttachment failed(const ExtractionItem &item)
{
    return ExtractedAttachment{item.messageIndex, item.attachmentIndex, std::nullopt};
}

void runExtraction(QPromise<ExtractedAttachment> &promise, std::shared_ptr<BackupManifestService> manifest,
                   const QString &chatGuid, const QList<ExtractionItem> &items)
{
    std::optional<AttachmentService> service;
    try {
        service.emplace(*manifest, chatGuid);
    } catch (const QuorlinError &error) {
        // Without a folder nothing can be copied; every attachment stays unavailable.
        for (const ExtractionItem &item : items) {
            logFailure(item.attachment, error.description());
            promise.addResult(failed(item));
        }
        return;
    }

    // The naming step sees the attachments message by message, in message order; each planned
    // message remembers which items it holds.
    QList<Message> messages;
    std::vector<std::vector<qsizetype>> itemsOfMessage;
    for (qsizetype i = 0; i < items.size(); ++i) {
        if (i == 0 || items[i].messageIndex != items[i - 1].messageIndex) {
            messages.append(Message{});
            itemsOfMessage.emplace_back();
        }
        messages.last().attachments.append(items[i].attachment);
        itemsOfMessage.back().push_back(i);
    }
    const QList<PlannedCopy> plan = service->planExtraction(messages); // logs what it cannot plan

    std::vector<bool> planned(size_t(items.size()), false);
    QThreadPool copies;
    copies.setMaxThreadCount(parallelCopies);
    for (const PlannedCopy &copy : plan) {
        if (copy.message < 0 || copy.message >= qsizetype(itemsOfMessage.size()) || copy.attachment < 0 ||
            copy.attachment >= qsizetype(itemsOfMessage[size_t(copy.message)].size()))
            continue;
        const qsizetype itemIndex = itemsOfMessage[size_t(copy.message)][size_t(copy.attachment)];
        planned[size_t(itemIndex)] = true;
        const ExtractionItem &item = items[itemIndex];
        if (!copy.needsCopy) {
            promise.addResult(ExtractedAttachment{item.messageIndex, item.attachmentIndex, copy.target});
            continue;
        }
        copies.start([&promise, copy, item] {
            if (promise.isCanceled())
                return;
            ExtractedAttachment outcome = failed(item);
            try {
                AttachmentService::performCopy(copy);
                outcome.filePath = copy.target;
            } catch (const QuorlinError &error) {
                logFailure(item.attachment, error.description());
            }
            promise.addResult(outcome);
        });
    }
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!planned[size_t(i)])
            promise.addResult(failed(items[i]));
    copies.waitForDone();
}

} // namespace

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
    return QtConcurrent::run([manifest = std::move(manifest), chatGuid,
                              items = std::move(items)](QPromise<ExtractedAttachment> &promise) {
        runExtraction(promise, manifest, chatGuid, items);
    });
}

} // namespace quorlin
