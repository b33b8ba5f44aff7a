#include "sample/heicencoding.h"

#include <libheif/heif.h>

#include <cstring>
#include <memory>

namespace quorlin::sample {

namespace {

struct HeifDeleter {
    void operator()(heif_context *context) const { heif_context_free(context); }
    void operator()(heif_image *image) const { heif_image_release(image); }
    void operator()(heif_encoder *encoder) const { heif_encoder_release(encoder); }
};

heif_error appendBytes(heif_context *, const void *data, size_t size, void *target)
{
    static_cast<QByteArray *>(target)->append(static_cast<const char *>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

} // namespace

std::optional<QByteArray> encodeHEIC(const QImage &picture, int quality)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    std::unique_ptr<heif_context, HeifDeleter> context(heif_context_alloc());
    heif_encoder *rawEncoder = nullptr;
    if (heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder).code !=
        heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_encoder, HeifDeleter> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), quality);
    heif_image *rawImage = nullptr;
    if (heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB, &rawImage)
            .code != heif_error_Ok)
        return std::nullopt;
    std::unique_ptr<heif_image, HeifDeleter> image(rawImage);
    if (heif_image_add_plane(image.get(), heif_channel_interleaved, rgb.width(), rgb.height(), 8).code !=
        heif_error_Ok)
        return std::nullopt;
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);

    heif_encoding_options *options = heif_encoding_options_alloc();
    options->save_alpha_channel = 0;
    heif_image_handle *handle = nullptr;
    const heif_error encoded = heif_context_encode_image(context.get(), image.get(), encoder.get(), options, &handle);
    heif_encoding_options_free(options);
    if (encoded.code != heif_error_Ok)
        return std::nullopt;
    heif_image_handle_release(handle);

    QByteArray bytes;
    heif_writer writer{};
    writer.writer_api_version = 1;
    writer.write = appendBytes;
    if (heif_context_write(context.get(), &writer, &bytes).code != heif_error_Ok || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace quorlin::sample
