#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

namespace quorlin::sample {

// The picture as a one-picture HEIC file, as libheif writes it (HEVC at the given quality, no
// alpha); nothing when libheif has no HEVC encoder here.
[[nodiscard]] std::optional<QByteArray> encodeHEIC(const QImage &picture, int quality);

} // namespace quorlin::sample
