#include "ui/mediasupport.h"

#include "app/handedinstance.h"

#include "support/mediaurl.h"
#include "ui/picturecaches.h"

#include <QJSEngine>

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

Media::Media(PictureCaches &caches, QObject *parent) : QObject(parent), m_caches(caches)
{
}

Media *Media::create(QQmlEngine *, QJSEngine *)
{
    return HandedInstance<Media>::forQml();
}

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

QSizeF Media::knownLayoutSize(const QString &file) const
{
    const QString path = localPath(file);
    if (path.isEmpty())
        return {};
    if (const auto size = m_caches.sizes.size(path))
        return QSizeF(*size);
    return {};
}

bool Media::isDecoded(const QString &file) const
{
    const QString path = localPath(file);
    return !path.isEmpty() && m_caches.decodedImages.image(path).has_value();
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
