#pragma once

#include "export/picturepolicy.h"

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace quorlin {

struct PictureProbe {
    PictureVerdict verdict = PictureVerdict::notAPicture;
    QSize size;        // as shown; empty when the file is not a picture
    QByteArray format; // as recognised from the content ("jpeg", "svg", "heic", ...); empty when unknown
};

// Whether a file is a picture that is decoded (picturepolicy.h), and its pixel size as it is
// shown: width and height are swapped when the file's orientation turns the picture by a quarter.
// Only the header is read. HEIC and HEIF files are read through libheif.
[[nodiscard]] PictureProbe probePicture(const QString &path);

// The size above, for a picture that is decoded; none otherwise.
[[nodiscard]] std::optional<QSize> orientedImageSize(const QString &path);

// The first picture of a file, upright, decoded at a size whose longer side is at most
// `maxPixels` (never enlarged). Null when it is not decoded, for the reason given in `verdict`.
[[nodiscard]] QImage makeThumbnail(const QString &path, int maxPixels, PictureVerdict *verdict = nullptr);

// Encodes a picture losslessly (PNG) to keep it compact in memory until its page is drawn. Empty
// when encoding fails.
[[nodiscard]] QByteArray encodeForEmbedding(const QImage &image);
[[nodiscard]] QImage decodeEmbedded(const QByteArray &encoded);

// The picture after a trip through that encoding: the same pixels.
[[nodiscard]] QImage reencodeForEmbedding(const QImage &image);

} // namespace quorlin
