#include "export/thumbnail.h"

#include "export/heifpicture.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <cmath>

namespace quorlin {

namespace {

QSize fitWithin(const QSize &size, int maxPixels)
{
    const int longer = qMax(size.width(), size.height());
    if (longer <= maxPixels)
        return size;
    const double scale = double(maxPixels) / longer;
    return QSize(qMax(1, int(std::floor(size.width() * scale))),
                 qMax(1, int(std::floor(size.height() * scale))));
}

} // namespace

PictureProbe probePicture(const QString &path)
{
    const QByteArray heif = heifFormat(path);
    if (!heif.isEmpty()) {
        const HeifProbe probe = probeHeif(path);
        return {probe.verdict, probe.size, heif};
    }
    QImageReader reader(path);
    const PictureVerdict verdict = checkPictureReader(reader);
    const QByteArray format = reader.format();
    const QSize stored = reader.size();
    if (verdict == PictureVerdict::notAPicture || !stored.isValid() || stored.isEmpty())
        return {PictureVerdict::notAPicture, {}, format};
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        return {verdict, stored.transposed(), format};
    return {verdict, stored, format};
}

std::optional<QSize> orientedImageSize(const QString &path)
{
    const PictureProbe probe = probePicture(path);
    if (probe.verdict != PictureVerdict::decodable)
        return std::nullopt;
    return probe.size;
}

QImage makeThumbnail(const QString &path, int maxPixels, PictureVerdict *verdict)
{
    maxPixels = qMax(1, maxPixels);
    PictureVerdict outcome = PictureVerdict::notAPicture;
    QImage image;
    // Shrinking happens while the full picture is held, inside its turn.
    const auto shrink = [maxPixels](const QImage &decoded) {
        const QSize target = fitWithin(decoded.size(), maxPixels);
        if (target == decoded.size())
            return decoded;
        return decoded.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    if (!heifFormat(path).isEmpty()) {
        outcome = decodeHeif(path, maxPixels, [&](const QImage &decoded) { image = shrink(decoded); });
    } else {
        QImageReader reader(path);
        reader.setAutoTransform(true);
        outcome = checkPictureReader(reader);
        if (outcome == PictureVerdict::decodable) {
            const QSize stored = reader.size();
            // A handler that decodes straight at the small size never holds a big photo in full;
            // for the others the full picture waits for its turn.
            const bool scaledDecoding = reader.supportsOption(QImageIOHandler::ScaledSize);
            if (stored.isValid() && !stored.isEmpty())
                reader.setScaledSize(fitWithin(stored, maxPixels));
            const LargePictureTurn turn(scaledDecoding ? QSize() : stored);
            const QImage decoded = reader.read();
            if (decoded.isNull())
                outcome = PictureVerdict::notAPicture;
            else
                image = shrink(decoded);
        }
    }
    if (image.isNull() && outcome == PictureVerdict::decodable)
        outcome = PictureVerdict::notAPicture;
    if (verdict)
        *verdict = outcome;
    return image;
}

namespace {
// Qt maps PNG quality q to zlib level (100 - q) * 9 / 91: 80 gives level 1, fast and still
// compressed; the copy only lives in memory.
constexpr int fastPngQuality = 80;
} // namespace

QByteArray encodeForEmbedding(const QImage &image)
{
    if (image.isNull())
        return {};
    // Lossless: the PDF writer compresses the picture again when it embeds it, and a lossy step
    // here would lose detail twice and still not make the file smaller.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(fastPngQuality);
    if (!writer.write(image))
        return {};
    return bytes;
}

QImage decodeEmbedded(const QByteArray &encoded)
{
    return QImage::fromData(encoded);
}

QImage reencodeForEmbedding(const QImage &image)
{
    const QByteArray encoded = encodeForEmbedding(image);
    if (encoded.isEmpty())
        return image;
    const QImage decoded = decodeEmbedded(encoded);
    return decoded.isNull() ? image : decoded;
}

} // namespace quorlin
