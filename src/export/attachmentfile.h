#pragma once

#include "model/attachment.h"
#include "model/chat.h"

#include <QString>

namespace quorlin {

// True when the attachment has a file to show: it was copied out of the snapshot (a file path is
// set) and a regular file exists there.
[[nodiscard]] bool attachmentFileAvailable(const Attachment &attachment);

// An attachment whose file should be shown but is not there. Link previews are drawn from their
// address, never from a file, so they are never missing.
[[nodiscard]] bool isMissingAttachment(const Attachment &attachment);

// How many attachments of the conversation are missing.
[[nodiscard]] int countMissingAttachments(const Chat &chat);

// The label text of a missing attachment: its name followed by " (missing)".
[[nodiscard]] QString missingAttachmentLabel(const Attachment &attachment);

// The label text of a picture over the size limit, which is never decoded: its name followed by
// " (picture too large)".
[[nodiscard]] QString tooLargePictureLabel(const Attachment &attachment);

// The name a text format lists for an attachment: the label above when it is missing, otherwise
// its original file name.
[[nodiscard]] QString listedAttachmentName(const Attachment &attachment);

} // namespace quorlin
