#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>

#include <optional>

namespace quorlin::sample {

// HEIC files laid out the way phone cameras store large photos: a grid of 512 x 512 tiles. Every
// cell is its own item over the same stored tile, so a picture of any size costs one small tile to
// encode and some tens of kilobytes to store, while decoding it really produces width x height
// pixels.

struct TiledHEIC {
    QSize size;                     // the picture's size, up to 256 tiles a side
    QColor colour = Qt::red;        // every tile's one colour
    std::optional<QSize> thumbnail; // an embedded thumbnail of this size, when given
    QColor thumbnailColour = Qt::blue;
};

// Nothing when no HEVC encoder is installed or the size is empty or too large for the grid.
[[nodiscard]] std::optional<QByteArray> tiledHEIC(const TiledHEIC &picture);

} // namespace quorlin::sample
