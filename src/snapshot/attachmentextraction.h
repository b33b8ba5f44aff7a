#pragma once

#include "model/message.h"

#include <QFuture>
#include <QList>
#include <QString>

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

// Copies a conversation's attachments out of the snapshot in the background, into the same
// per-conversation folder as a full load. Names are chosen one attachment at a time in message
// order; only the copies run side by side. Every attachment reports one outcome through the
// future, in the order the copies finish. Cancelling the future stops the work: no new copy starts
// and a copy in flight never leaves a partial file under its final name.
[[nodiscard]] QFuture<ExtractedAttachment>
extractAttachmentsInBackground(std::shared_ptr<BackupManifestService> manifest, const QString &chatGuid,
                               QList<ExtractionItem> items);

} // namespace quorlin
