#include "snapshot/attachmentextraction.h"

#include "backup/attachmentservice.h"
#include "backup/backupmanifestservice.h"
#include "support/logging.h"

#include <QThreadPool>
#include <QtConcurrent>

#include <vector>

namespace quorlin {

namespace {

void logFailure(const Attachment &attachment, const QString &description)
{
    qCWarning(lcSms).noquote().nospace() << QStringLiteral("Attachment extract failed: ") +
                                                attachment.originalFilename + QStringLiteral(" backupPath=") +
                                                attachment.backupRelativePath + QStringLiteral(" error=") +
                                                description;
}

ExtractedAttachment failed(const ExtractionItem &item)
{
    return ExtractedAttachment{item.messageIndex, item.attachmentIndex, std::nullopt};
}

// Says the run is over once the plan and every copy it started have let go of it.
struct FinishWhenReleased {
    explicit FinishWhenReleased(std::shared_ptr<ExtractionResults> results) : results(std::move(results)) {}
    FinishWhenReleased(const FinishWhenReleased &) = delete;
    FinishWhenReleased &operator=(const FinishWhenReleased &) = delete;
    ~FinishWhenReleased() { results->finish(); }

    std::shared_ptr<ExtractionResults> results;
};

// Plans the copies and starts each as a task of its own on the shared pool; nothing here waits
// for them, so no pool thread is held while other tasks queue behind it.
void runExtraction(const std::shared_ptr<FinishWhenReleased> &run,
                   std::shared_ptr<BackupManifestService> manifest, const QString &chatGuid,
                   const QList<ExtractionItem> &items)
{
    ExtractionResults &results = *run->results;
    std::optional<AttachmentService> service;
    try {
        service.emplace(*manifest, chatGuid);
    } catch (const QuorlinError &error) {
        // Without a folder nothing can be copied; every attachment stays unavailable.
        for (const ExtractionItem &item : items) {
            logFailure(item.attachment, error.description());
            results.add(failed(item));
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
    for (const PlannedCopy &copy : plan) {
        if (copy.message < 0 || copy.message >= qsizetype(itemsOfMessage.size()) || copy.attachment < 0 ||
            copy.attachment >= qsizetype(itemsOfMessage[size_t(copy.message)].size()))
            continue;
        const qsizetype itemIndex = itemsOfMessage[size_t(copy.message)][size_t(copy.attachment)];
        planned[size_t(itemIndex)] = true;
        const ExtractionItem &item = items[itemIndex];
        if (!copy.needsCopy) {
            results.add(ExtractedAttachment{item.messageIndex, item.attachmentIndex, copy.target});
            continue;
        }
        // Followed through the results, which finish when the last copy lets go of the run.
        (void)QtConcurrent::run([run, copy, item] {
            if (run->results->isCancelled())
                return;
            ExtractedAttachment outcome = failed(item);
            try {
                AttachmentService::performCopy(copy);
                outcome.filePath = copy.target;
            } catch (const QuorlinError &error) {
                logFailure(item.attachment, error.description());
            }
            run->results->add(outcome);
        });
    }
    for (qsizetype i = 0; i < items.size(); ++i)
        if (!planned[size_t(i)])
            results.add(failed(items[i]));
}

} // namespace

QList<ExtractionItem> extractionItems(const QList<Message> &messages)
{
    QList<ExtractionItem> items;
    for (int m = 0; m < messages.size(); ++m) {
        const Message &message = messages[m];
        for (int a = 0; a < message.fileCount(); ++a)
            items.append(ExtractionItem{m, a, message.file(a)});
    }
    return items;
}

void ExtractionResults::add(ExtractedAttachment result)
{
    const QMutexLocker lock(&m_mutex);
    m_pending.append(std::move(result));
    wake();
}

void ExtractionResults::finish()
{
    const QMutexLocker lock(&m_mutex);
    m_finished = true;
    wake();
}

void ExtractionResults::cancel()
{
    m_cancelled = true;
}

void ExtractionResults::wake()
{
    if (!m_waiter)
        return;
    m_waiter->finish();
    m_waiter.reset();
}

QFuture<void> ExtractionResults::whenReady()
{
    const QMutexLocker lock(&m_mutex);
    QPromise<void> ready;
    ready.start();
    QFuture<void> future = ready.future();
    if (!m_pending.isEmpty() || m_finished)
        ready.finish();
    else
        m_waiter.emplace(std::move(ready)); // an earlier waiter's promise, if any, finishes as it goes
    return future;
}

QList<ExtractedAttachment> ExtractionResults::take()
{
    const QMutexLocker lock(&m_mutex);
    return std::exchange(m_pending, {});
}

bool ExtractionResults::isFinished() const
{
    const QMutexLocker lock(&m_mutex);
    return m_finished;
}

std::shared_ptr<ExtractionResults>
extractAttachmentsInBackground(std::shared_ptr<BackupManifestService> manifest, const QString &chatGuid,
                               QList<ExtractionItem> items)
{
    auto results = std::make_shared<ExtractionResults>();
    // Followed through the results, not the future.
    (void)QtConcurrent::run([results, manifest = std::move(manifest), chatGuid, items = std::move(items)] {
        auto run = std::make_shared<FinishWhenReleased>(results);
        try {
            runExtraction(run, manifest, chatGuid, items);
        } catch (const std::exception &error) {
            // What is not reported keeps its placeholder; the view still learns that the run is over.
            qCWarning(lcSms).noquote().nospace()
                << QStringLiteral("Attachment extraction stopped: ") + QString::fromLocal8Bit(error.what());
        }
    });
    return results;
}

} // namespace quorlin
