#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace quorlin::ui {

struct PictureCaches;

// Decoding of the pictures and video posters the views show. Every function here is slow and runs
// off the main thread (the image provider's pool).
namespace media {

// Longer side of a bubble's thumbnail, and of a video poster.
inline constexpr int pictureMaxPixels = 720;
inline constexpr int posterMaxPixels = 480;
// Longer side of a picture in the preview window: large enough for a screen, bounded for memory.
inline constexpr int previewMaxPixels = 4096;

struct DecodedPicture {
    QImage image;     // upright, longer side at most pictureMaxPixels
    QSize layoutSize; // the picture's size as seen, the orientation applied
};

// Decodes a picture file (JPEG, PNG, HEIC, ...) upright at thumbnail size. The layout size is the
// file's pixel size with its orientation applied, so a portrait photo stored on its side is laid
// out upright before its pixels arrive. Nothing when the file cannot be decoded.
[[nodiscard]] std::optional<DecodedPicture> decodePicture(const QString &location);

// The same through the caches: a picture seen before comes from the decoded-image cache, a new one
// is decoded and stored there, with its layout size in the size cache.
[[nodiscard]] std::optional<DecodedPicture> pictureThumbnail(const QString &location, PictureCaches &caches);

// The poster of a video: from the poster cache, or grabbed at one second and stored. Null when the
// file yields no frame; failures are not cached.
[[nodiscard]] QImage videoPoster(const QString &location, PictureCaches &caches);

// The whole picture, upright, for the preview window. Null when it cannot be decoded.
[[nodiscard]] QImage previewPicture(const QString &location);

} // namespace media
} // namespace quorlin::ui
