#pragma once

#include "model/message.h"

#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace quorlin {

class BackupManifestService;

// The outcome for one attachment of a conversation: where its copy is, or nothing when it could
// not be extracted (the failure is logged and the attachment keeps its placeholder).
struct ExtractedAttachment {
    int messageIndex = 0;
    int attachmentIndex = 0;
    std::optional<QString> filePath;
};

// One attachment to copy, with its place in the conversation.
struct ExtractionItem {
    int messageIndex = 0;
    int attachmentIndex = 0;
    Attachment attachment;
};

// The attachments of the messages, in message order.
[[nodiscard]] QList<ExtractionItem> extractionItems(const QList<Message> &messages);

// The outcomes of a running extraction as they arrive: the copies add them on the thread pool and
// the object's own thread takes them in batches, so that each picture shows as soon as it is there.
// arrived() follows added outcomes (one signal may stand for several) and the end of the run.
class ExtractionResults : public QObject {
    Q_OBJECT

public:
    // Any thread.
    void add(ExtractedAttachment result);
    void finish(); // the last outcome is in
    void cancel(); // no new copy starts
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }

    // The object's thread: what arrived since the last take, and whether that was all.
    [[nodiscard]] QList<ExtractedAttachment> take();
    [[nodiscard]] bool hasPending() const;
    [[nodiscard]] bool isFinished() const;

signals:
    void arrived();

private:
    void announce(); // with m_mutex held

    mutable QMutex m_mutex;
    QList<ExtractedAttachment> m_pending;
    bool m_finished = false;
    bool m_announced = false; // an arrived() is on its way and will cover what is added meanwhile
    std::atomic<bool> m_cancelled = false;
};

// Copies a conversation's attachments out of the snapshot in the background, into the same
// per-conversation folder as a full load. Names are chosen one attachment at a time in message
// order; only the copies run side by side. Every attachment reports one outcome, in the order the
// copies finish. Cancelling the results stops the work: no new copy starts and a copy in flight
// never leaves a partial file under its final name. Call it on the thread that takes the results.
[[nodiscard]] std::shared_ptr<ExtractionResults>
extractAttachmentsInBackground(std::shared_ptr<BackupManifestService> manifest, const QString &chatGuid,
                               QList<ExtractionItem> items);

} // namespace quorlin
