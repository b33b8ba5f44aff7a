#include "ui/contactphotoprovider.h"

#include "app/contactphotos.h"
#include "export/picturepolicy.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

namespace quorlin::ui {

namespace {

constexpr int defaultSide = 64;
constexpr int largestSide = 512; // a hostile request must not allocate a giant canvas

} // namespace

ContactPhotoProvider::ContactPhotoProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage ContactPhotoProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    int side = requestedSize.isValid() ? std::max(requestedSize.width(), requestedSize.height()) : defaultSide;
    side = std::clamp(side, 1, largestSide);
    QImage image = roundContactPhoto(ContactPhotos::photoBytes(id), side);
    if (size)
        *size = image.size();
    return image;
}

QImage roundContactPhoto(const QByteArray &bytes, int side)
{
    if (bytes.isEmpty() || side <= 0)
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    if (checkPictureReader(reader) != PictureVerdict::decodable)
        return {};
    // A thumbnail larger than this is not a thumbnail; refuse it rather than decode it.
    const QSize stored = reader.size();
    if (stored.isValid() && qint64(stored.width()) * stored.height() > 4096LL * 4096LL)
        return {};
    QImage photo = reader.read();
    if (photo.isNull())
        return {};
    // Fill the circle: the shorter side fits it, the rest is cut away evenly.
    photo = photo.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage round(side, side, QImage::Format_ARGB32_Premultiplied);
    round.fill(Qt::transparent);
    QPainter painter(&round);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, side, side));
    painter.setClipPath(circle);
    painter.drawImage(QPoint((side - photo.width()) / 2, (side - photo.height()) / 2), photo);
    return round;
}

} // namespace quorlin::ui
