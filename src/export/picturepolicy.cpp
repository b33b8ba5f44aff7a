#include "export/picturepolicy.h"

#include <QImageReader>

#include <array>
#include <mutex>

namespace quorlin {

namespace {

// The names Qt's handlers report, including the file suffixes Qt reports when a file's suffix
// picked the handler ("jpg", "tif").
constexpr std::array allowedFormats{"jpeg", "jpg",  "png",  "gif",  "bmp",
                                    "heic", "heif", "webp", "tiff", "tif"};

// The pixels of a size, with an invalid size (negative sides) counting as none.
qint64 pixelCount(const QSize &size)
{
    return qint64(qMax(0, size.width())) * qMax(0, size.height());
}

std::mutex &largePictureMutex()
{
    static std::mutex mutex;
    return mutex;
}

} // namespace

bool isAllowedPictureFormat(const QByteArray &format)
{
    const QByteArray name = format.trimmed().toLower();
    for (const char *allowed : allowedFormats) {
        if (name == allowed)
            return true;
    }
    return false;
}

bool exceedsPictureLimit(const QSize &size)
{
    return pixelCount(size) > largestPicturePixels;
}

PictureVerdict checkPictureReader(QImageReader &reader)
{
    // format() lets the reader pick its handler from the content; nothing is decoded yet.
    if (!isAllowedPictureFormat(reader.format()))
        return PictureVerdict::notAPicture;
    if (exceedsPictureLimit(reader.size()))
        return PictureVerdict::tooLarge;
    return PictureVerdict::decodable;
}

void limitPictureAllocations()
{
    // Qt refuses an allocation whose size in MiB reaches the limit.
    constexpr qint64 bytes = largestPicturePixels * 4;
    QImageReader::setAllocationLimit(int(bytes >> 20) + 1);
}

LargePictureTurn::LargePictureTurn(const QSize &fullSize)
{
    if (pixelCount(fullSize) <= turnThresholdPixels)
        return;
    largePictureMutex().lock();
    m_held = true;
}

LargePictureTurn::~LargePictureTurn()
{
    if (m_held)
        largePictureMutex().unlock();
}

} // namespace quorlin
