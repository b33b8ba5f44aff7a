#include "ui/attachmentimageloader.h"

#include "export/thumbnail.h"
#include "export/videoposter.h"
#include "ui/picturecaches.h"

namespace quorlin::ui::media {

std::optional<DecodedPicture> decodePicture(const QString &location)
{
    if (location.isEmpty())
        return std::nullopt;
    QImage image = makeThumbnail(location, pictureMaxPixels);
    if (image.isNull())
        return std::nullopt;
    const std::optional<QSize> oriented = orientedImageSize(location);
    const QSize layout = oriented && !oriented->isEmpty() ? *oriented : image.size();
    return DecodedPicture{std::move(image), layout};
}

std::optional<DecodedPicture> pictureThumbnail(const QString &location, PictureCaches &caches)
{
    if (std::optional<QImage> cached = caches.decodedImages.image(location)) {
        const QSize layout = caches.sizes.size(location).value_or(cached->size());
        return DecodedPicture{std::move(*cached), layout};
    }
    std::optional<DecodedPicture> decoded = decodePicture(location);
    if (!decoded)
        return std::nullopt;
    caches.sizes.store(location, decoded->layoutSize);
    caches.decodedImages.store(location, decoded->image);
    return decoded;
}

QImage videoPoster(const QString &location, PictureCaches &caches)
{
    if (location.isEmpty())
        return {};
    if (std::optional<QImage> cached = caches.videoPosters.image(location))
        return *cached;
    QImage poster = quorlin::videoPoster(location, posterMaxPixels);
    if (!poster.isNull())
        caches.videoPosters.store(location, poster);
    return poster;
}

QImage previewPicture(const QString &location)
{
    if (location.isEmpty())
        return {};
    return makeThumbnail(location, previewMaxPixels);
}

} // namespace quorlin::ui::media
