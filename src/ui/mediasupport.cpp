#include "ui/mediasupport.h"

#include "ui/evictingimagecache.h"
#include "ui/imagesizecache.h"
#include "ui/mediaurl.h"

namespace quorlin::ui {

namespace {

QUrl addressFor(MediaRequest::Kind kind, const QString &file, int cornerRadius)
{
    const QString path = Media::localPath(file);
    if (path.isEmpty())
        return {};
    return MediaRequest{kind, path, qMax(0, cornerRadius)}.url();
}

} // namespace

QUrl Media::fileUrl(const QString &file)
{
    const QString path = localPath(file);
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

QString Media::localPath(const QString &file)
{
    if (file.isEmpty())
        return {};
    if (file.startsWith(QLatin1Char('/')))
        return file;
    const QUrl url(file);
    return url.isLocalFile() ? url.toLocalFile() : QString();
}

QUrl Media::pictureUrl(const QString &file, int cornerRadiusPixels)
{
    return addressFor(MediaRequest::Kind::picture, file, cornerRadiusPixels);
}

QUrl Media::posterUrl(const QString &file, int cornerRadiusPixels)
{
    return addressFor(MediaRequest::Kind::poster, file, cornerRadiusPixels);
}

QUrl Media::previewUrl(const QString &file)
{
    return addressFor(MediaRequest::Kind::preview, file, 0);
}

QSizeF Media::knownLayoutSize(const QString &file)
{
    const QString path = localPath(file);
    if (path.isEmpty())
        return {};
    if (const auto size = ImageSizeCache::shared().size(path))
        return QSizeF(*size);
    return {};
}

bool Media::isDecoded(const QString &file)
{
    const QString path = localPath(file);
    return !path.isEmpty() && EvictingImageCache::decodedImages().image(path).has_value();
}

QSizeF Media::fitInBox(const QSizeF &size, qreal maxSide)
{
    if (maxSide <= 0)
        return {};
    if (!(size.width() > 0) || !(size.height() > 0))
        return QSizeF(maxSide, maxSide);
    return size.scaled(QSizeF(maxSide, maxSide), Qt::KeepAspectRatio);
}

} // namespace quorlin::ui
