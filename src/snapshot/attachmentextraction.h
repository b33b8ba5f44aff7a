#pragma once

#include "model/message.h"

#include <QFuture>
#include <QList>
#include <QMutex>
#include <QPromise>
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
    int attachmentIndex = 0; // among the message's files (Message::file)
    std::optional<QString> filePath;
};

// One attachment to copy, with its place in the conversation.
struct ExtractionItem {
    int messageIndex = 0;
    int attachmentIndex = 0; // among the message's files (Message::file)
    Attachment attachment;
};

// The files of the messages, in message order: attachments and the pictures of sticker tapbacks.
[[nodiscard]] QList<ExtractionItem> extractionItems(const QList<Message> &messages);

// The outcomes of a running extraction as they arrive: the copies add them on the thread pool and
// the receiving thread takes them in batches, so that each picture shows as soon as it is there.
// A receiver waits through whenReady(), a future that finishes once: awaiting a signal instead
// could resume it twice when two announcements cross.
class ExtractionResults {
public:
    // Any thread.
    void add(ExtractedAttachment result);
    void finish(); // the last outcome is in
    void cancel(); // no new copy starts
    [[nodiscard]] bool isCancelled() const { return m_cancelled.load(); }

    // The receiving thread: finishes when there is something to take or the run is over.
    [[nodiscard]] QFuture<void> whenReady();
    // What arrived since the last take, and whether that was all.
    [[nodiscard]] QList<ExtractedAttachment> take();
    [[nodiscard]] bool isFinished() const;

private:
    void wake(); // with m_mutex held

    mutable QMutex m_mutex;
    QList<ExtractedAttachment> m_pending;
    bool m_finished = false;
    std::optional<QPromise<void>> m_waiter; // the receiver waiting for the next outcome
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
