#pragma once

#include "export/exportoptions.h"
#include "export/picturepolicy.h"
#include "model/attachment.h"
#include "model/chat.h"

#include <QString>

#include <functional>

namespace quorlin {

// The relative link written into the page for an attachment; an empty path marks the attachment as
// missing. For a picture or sticker, `picture` says how its file is shown: as a picture, as a link
// named too large, or as a plain file link when it is not a picture that is decoded.
struct AttachmentLink {
    AttachmentLink() = default;
    AttachmentLink(QString path, PictureVerdict picture = PictureVerdict::decodable) // NOLINT: a bare path
        : path(std::move(path)), picture(picture)
    {
    }

    QString path;
    PictureVerdict picture = PictureVerdict::decodable;
};

// Gives the link for an attachment; called once per attachment, in message order, link previews
// included, and once for the picture of each sticker tapback after its message's attachments.
using AttachmentLinkCallback = std::function<AttachmentLink(const Attachment &)>;

// One self-contained HTML page that looks like the message thread.
[[nodiscard]] QString renderHTML(const Chat &chat, const ExportOptions &options,
                                 const AttachmentLinkCallback &linkFor);

// A relative file path as a URL path: each "/"-separated part percent-encoded as UTF-8, so that a
// file name holding "#", "?", "%" or a space still names that file in an href or src.
[[nodiscard]] QString percentEncodedPath(const QString &path);

// The rules every exported page starts its stylesheet with: the page, its title and its header.
[[nodiscard]] QString htmlPageBaseStyle();

// "#RRGGBB" in upper case, each sRGB component times 255 rounded half away from zero.
[[nodiscard]] QString htmlHexColor(const QColor &color);

} // namespace quorlin
