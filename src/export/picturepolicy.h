#pragma once

#include <QByteArray>
#include <QSize>

class QImageReader;

namespace quorlin {

// Which attachment pictures and contact photos are decoded at all. Every decoder of those goes
// through here, so that a file's content, not its name, decides, and so that a tiny file that
// claims an enormous size is refused before any pixel is allocated.

// The largest picture decoded: 100 megapixels, a little above the largest phone photos.
inline constexpr qint64 largestPicturePixels = 100'000'000;

enum class PictureVerdict {
    decodable,
    tooLarge,    // a picture of an allowed format, larger than largestPicturePixels
    notAPicture, // unreadable, or of a format pictures are never decoded from (SVG, ...)
};

// JPEG, PNG, GIF, BMP, HEIF/HEIC, WebP and TIFF, by the format names QImageReader reports (and
// "heic"/"heif" for the files libheif reads). Vector and scripted formats such as SVG can pull
// other files in, so they never count as pictures.
[[nodiscard]] bool isAllowedPictureFormat(const QByteArray &format);

// Whether a picture of this stored size is over the limit.
[[nodiscard]] bool exceedsPictureLimit(const QSize &size);

// Checks a reader before read(): its detected format against the allow-list, then the stored size
// against the limit. A reader that cannot tell its size is decodable only when its format is allowed.
[[nodiscard]] PictureVerdict checkPictureReader(QImageReader &reader);

// Sets Qt's own allocation limit of every QImageReader in the process to match the pixel limit
// (four bytes per pixel), as a second line behind the size check. Called once at program start.
void limitPictureAllocations();

// Full decodes of large pictures take turns: holding one in full is what costs memory, so several
// big photos being prepared in parallel must not sit in memory at once. Holds the process-wide turn
// while alive when the picture decoded in full has more than `turnThresholdPixels`.
class LargePictureTurn {
public:
    static constexpr qint64 turnThresholdPixels = 16'000'000;

    explicit LargePictureTurn(const QSize &fullSize);
    ~LargePictureTurn();
    LargePictureTurn(const LargePictureTurn &) = delete;
    LargePictureTurn &operator=(const LargePictureTurn &) = delete;

    [[nodiscard]] bool held() const { return m_held; }

private:
    bool m_held = false;
};

} // namespace quorlin
