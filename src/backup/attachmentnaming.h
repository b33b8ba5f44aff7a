#pragma once

#include "model/attachment.h"

#include <QString>

namespace quorlin {

// The readable name every copy of an attachment starts from: its original file name when that is
// a plain file name, otherwise a name made from the attachment row's guid (never from the random
// id a load gives each record, so it is the same on every load) with the preferred extension of
// its MIME type.
[[nodiscard]] QString baseCopyName(const Attachment &attachment);

// The n-th name for copies that share a base name: the base itself for n <= 1, otherwise the
// number in parentheses before the extension ("IMG_0001.JPG", "IMG_0001 (2).JPG", ...).
[[nodiscard]] QString numberedCopyName(const QString &baseName, int n);

// True when a stored name can be used as one entry of a folder: not empty, ".", "..", and free of
// "/" and NUL.
[[nodiscard]] bool isPlainFileName(const QString &name);

} // namespace quorlin
