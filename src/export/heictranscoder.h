#pragma once

#include "export/picturepolicy.h"

#include <QString>

namespace quorlin {

// Decodes the primary picture of a HEIC/HEIF file (with its rotation and mirroring applied) and
// writes it as a JPEG at quality 85. False when the source cannot be read, is over the picture
// limit (told apart by `verdict`), or the JPEG is not written; a failed attempt leaves no
// destination file behind.
[[nodiscard]] bool transcodeToJPEG(const QString &source, const QString &destination,
                                   PictureVerdict *verdict = nullptr);

} // namespace quorlin
