#pragma once

#include "export/exportoptions.h"
#include "model/attachment.h"
#include "model/chat.h"

#include <QString>

#include <functional>

namespace quorlin {

// Gives the relative link written into the page for an attachment; called once per attachment,
// in message order, link previews included. An empty link marks the attachment as missing.
using AttachmentLinkCallback = std::function<QString(const Attachment &)>;

// One self-contained HTML page that looks like the message thread.
[[nodiscard]] QString renderHTML(const Chat &chat, const ExportOptions &options,
                                 const AttachmentLinkCallback &linkFor);

// A relative file path as a URL path: each "/"-separated part percent-encoded as UTF-8, so that a
// file name holding "#", "?", "%" or a space still names that file in an href or src.
[[nodiscard]] QString percentEncodedPath(const QString &path);

// "#RRGGBB" in upper case, each sRGB component times 255 rounded half away from zero.
[[nodiscard]] QString htmlHexColor(const QColor &color);

} // namespace quorlin
