#pragma once

#include "export/picturepolicy.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

namespace quorlin {

// HEIC/HEIF files through libheif, under the same rules as every other picture: the stored size is
// read from the file's image handle and checked before a pixel is decoded.

// The format of a file libheif reads, by its content: "heic", "heif" or "avif" (of which only the
// first two are allowed); empty when the file is not in the HEIF container.
[[nodiscard]] QByteArray heifFormat(const QString &path);

struct HeifProbe {
    PictureVerdict verdict = PictureVerdict::notAPicture;
    QSize size; // the primary picture as seen, rotation applied; empty when unreadable
};

// Reads the primary picture's size without decoding it.
[[nodiscard]] HeifProbe probeHeif(const QString &path);

// Decodes the primary picture upright and hands it to `use` while it is held. With `maxSide` above
// zero, an embedded thumbnail whose longer side reaches min(maxSide, the picture's longer side)
// is decoded instead of the picture itself; zero asks for the full picture. A full decode of a large
// picture waits for its turn (LargePictureTurn), which lasts until `use` returns: keep the work done
// there to shrinking or writing the picture. `use` is not called unless the verdict is decodable.
PictureVerdict decodeHeif(const QString &path, int maxSide, const std::function<void(const QImage &)> &use);

} // namespace quorlin
