#include "export/attachmentfile.h"

#include <QFileInfo>

namespace quorlin {

bool attachmentFileAvailable(const Attachment &attachment)
{
    return !attachment.filePath.isEmpty() &&
           QFileInfo(attachment.filePath).isFile();
}

bool isMissingAttachment(const Attachment &attachment)
{
    return attachment.kind != Attachment::Kind::link && !attachmentFileAvailable(attachment);
}

int countMissingAttachments(const Chat &chat)
{
    int missing = 0;
    for (const Message &message : chat.items) {
        for (const Attachment &attachment : message.attachments)
            missing += isMissingAttachment(attachment) ? 1 : 0;
    }
    return missing;
}

QString missingAttachmentLabel(const Attachment &attachment)
{
    return attachment.originalFilename + QStringLiteral(" (missing)");
}

QString tooLargePictureLabel(const Attachment &attachment)
{
    return attachment.originalFilename + QStringLiteral(" (picture too large)");
}

QString listedAttachmentName(const Attachment &attachment)
{
    return isMissingAttachment(attachment) ? missingAttachmentLabel(attachment) : attachment.originalFilename;
}

} // namespace quorlin
