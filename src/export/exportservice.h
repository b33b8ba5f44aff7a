#pragma once

#include "export/exportoptions.h"
#include "export/exportprogress.h"
#include "export/htmlwriter.h"
#include "model/attachment.h"
#include "model/chat.h"

#include <QString>

namespace quorlin {

class AttachmentCopyIndex;

// What an export wrote: the location to reveal (the file, or the HTML folder), and how many
// attachments had no file to show and are marked missing in it.
struct ExportResult {
    QString location;
    int missingAttachments = 0;

    friend bool operator==(const ExportResult &, const ExportResult &) = default;
};

// Writes one loaded conversation in one of the four formats. Holds no state: any instance serves
// any export, and each export works on the conversation value it was given.
class ExportService {
public:
    // Writes the conversation, every format atomically, and returns the location to reveal (the file,
    // or the HTML folder) with the count of attachments that had no file. Throws FileSystemError with
    // the file system's description when a folder or the output cannot be written. The progress
    // callback, when given, follows the messages written and the attachments prepared.
    ExportResult exportChat(const Chat &chat, ExportFormat format, const QString &destination,
                            const ExportOptions &options, const ExportProgressCallback &progress = {}) const;

    // The folder with "chat.html" and an "attachments" subfolder. Copies follow the attachment copy
    // rule: one made from the same attachment is kept, any other of the same name gets its own
    // numbered name, so every message links to its own file.
    ExportResult exportHTMLFolder(const QString &folder, const Chat &chat, const ExportOptions &options,
                                  ExportProgressReporter *progress = nullptr) const;

    // Copies (or converts) one attachment into the index's folder and returns its page link,
    // "attachments/" + a file name; empty when the attachment has no file or the copy failed (the
    // page then marks it missing and no file is written). Failures are logged. A picture's file is
    // checked first: one over the size limit or not a decoded picture format is copied as it is and
    // linked as a file.
    AttachmentLink copyAttachmentForHTML(const Attachment &attachment, AttachmentCopyIndex &index) const;

    [[nodiscard]] static bool isHEIC(const Attachment &attachment);
};

} // namespace quorlin
