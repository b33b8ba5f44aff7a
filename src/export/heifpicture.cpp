#include "export/heifpicture.h"

#include <QFile>

#include <libheif/heif.h>

#include <memory>
#include <vector>

namespace quorlin {

namespace {

// libheif's own limit takes one side length, so it is only a coarse cap beside the pixel count:
// a 100-megapixel picture up to about 6 : 1 stays within it.
constexpr int coarseSideLimit = 25'000;

struct HeifContextDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HeifHandleDeleter {
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
using HeifContext = std::unique_ptr<heif_context, HeifContextDeleter>;
using HeifHandle = std::unique_ptr<heif_image_handle, HeifHandleDeleter>;

// The primary picture's handle; its size already has the file's rotation applied.
HeifHandle openPrimary(const QString &path, HeifContext &context)
{
    context.reset(heif_context_alloc());
    if (!context)
        return {};
    heif_context_set_maximum_image_size_limit(context.get(), coarseSideLimit);
    if (heif_context_read_from_file(context.get(), QFile::encodeName(path).constData(), nullptr).code !=
        heif_error_Ok)
        return {};
    heif_image_handle *handle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &handle).code != heif_error_Ok)
        return {};
    return HeifHandle(handle);
}

QSize handleSize(const heif_image_handle *handle)
{
    return QSize(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle));
}

// The smallest embedded thumbnail whose longer side reaches `wanted`, of the picture's proportions
// (a thumbnail stored without the picture's rotation would come out turned).
HeifHandle fittingThumbnail(const heif_image_handle *primary, const QSize &size, int wanted)
{
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0)
        return {};
    std::vector<heif_item_id> ids(static_cast<size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    HeifHandle best;
    int bestSide = 0;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle *raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[size_t(i)], &raw).code != heif_error_Ok || !raw)
            continue;
        HeifHandle thumbnail(raw);
        const QSize thumbSize = handleSize(thumbnail.get());
        if (thumbSize.isEmpty() || exceedsPictureLimit(thumbSize))
            continue;
        const int side = qMax(thumbSize.width(), thumbSize.height());
        const qint64 crossed =
            qint64(thumbSize.width()) * size.height() - qint64(thumbSize.height()) * size.width();
        const bool sameProportions = qAbs(crossed) * 50 <= qint64(thumbSize.height()) * size.width();
        if (side < wanted || !sameProportions || (best && side >= bestSide))
            continue;
        best = std::move(thumbnail);
        bestSide = side;
    }
    return best;
}

// The decoded picture shares libheif's buffer, which is released with the last copy of the image.
QImage decodeHandle(const heif_image_handle *handle)
{
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    heif_image *decoded = nullptr;
    if (heif_decode_image(handle, &decoded, heif_colorspace_RGB,
                          alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, nullptr)
                .code != heif_error_Ok ||
        !decoded)
        return {};
    const int width = heif_image_get_width(decoded, heif_channel_interleaved);
    const int height = heif_image_get_height(decoded, heif_channel_interleaved);
    int stride = 0;
    const uint8_t *pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &stride);
    if (!pixels || width <= 0 || height <= 0 || stride < width * (alpha ? 4 : 3)) {
        heif_image_release(decoded);
        return {};
    }
    return QImage(
        pixels, width, height, stride, alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888,
        [](void *image) { heif_image_release(static_cast<heif_image *>(image)); }, decoded);
}

} // namespace

QByteArray heifFormat(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray head = file.read(64);
    if (head.size() < 12)
        return {};
    const auto *data = reinterpret_cast<const uint8_t *>(head.constData());
    const heif_filetype_result kind = heif_check_filetype(data, int(head.size()));
    if (kind != heif_filetype_yes_supported && kind != heif_filetype_yes_unsupported)
        return {};
    // "image/heic", "image/heif-sequence", "image/avif", ...: the name between "/" and "-".
    const QByteArray mime(heif_get_file_mime_type(data, int(head.size())));
    if (!mime.startsWith("image/"))
        return QByteArrayLiteral("unknown-heif");
    return mime.mid(6).split('-').constFirst();
}

HeifProbe probeHeif(const QString &path)
{
    if (!isAllowedPictureFormat(heifFormat(path)))
        return {};
    HeifContext context;
    const HeifHandle handle = openPrimary(path, context);
    if (!handle)
        return {};
    const QSize size = handleSize(handle.get());
    if (size.isEmpty())
        return {};
    return {exceedsPictureLimit(size) ? PictureVerdict::tooLarge : PictureVerdict::decodable, size};
}

PictureVerdict decodeHeif(const QString &path, int maxSide, const std::function<void(const QImage &)> &use)
{
    if (!isAllowedPictureFormat(heifFormat(path)))
        return PictureVerdict::notAPicture;
    HeifContext context;
    const HeifHandle handle = openPrimary(path, context);
    if (!handle)
        return PictureVerdict::notAPicture;
    const QSize size = handleSize(handle.get());
    if (size.isEmpty())
        return PictureVerdict::notAPicture;
    if (exceedsPictureLimit(size))
        return PictureVerdict::tooLarge;
    if (maxSide > 0) {
        const int wanted = qMin(maxSide, qMax(size.width(), size.height()));
        if (const HeifHandle thumbnail = fittingThumbnail(handle.get(), size, wanted)) {
            const QImage image = decodeHandle(thumbnail.get());
            if (!image.isNull()) {
                use(image);
                return PictureVerdict::decodable;
            }
        }
    }
    const LargePictureTurn turn(size);
    const QImage image = decodeHandle(handle.get());
    if (image.isNull())
        return PictureVerdict::notAPicture;
    use(image);
    return PictureVerdict::decodable;
}

} // namespace quorlin
