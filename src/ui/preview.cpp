#include "ui/preview.h"

#include "app/durationtext.h"
#include "export/restrictedmedia.h"
#include "support/passivefiletype.h"
#include "ui/mediasupport.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QUrl>

namespace quorlin::ui {

namespace {

// The type as the file's bytes tell it; a name alone could dress a page up as a picture.
QMimeType contentType(const QString &path)
{
    return QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchContent);
}

} // namespace

Preview::Kind Preview::kindOf(const QString &file)
{
    const QString path = Media::localPath(file);
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || info.isSymLink() || !info.isReadable())
        return Kind::other;
    if (isPlayableQuickTimeVideo(path))
        return Kind::video;
    const QMimeType type = contentType(path);
    const QString name = type.name();
    // SVG may carry scripts and links; it is never drawn from an attachment.
    if (name.startsWith(QLatin1String("image/")) && !type.inherits(QStringLiteral("image/svg+xml")))
        return Kind::picture;
    if (name.startsWith(QLatin1String("audio/")) && mayOpenWithDefaultProgram(path))
        return Kind::audio;
    return Kind::other;
}

QString Preview::kindName(const QString &file)
{
    switch (kindOf(file)) {
    case Kind::picture:
        return QStringLiteral("picture");
    case Kind::video:
        return QStringLiteral("video");
    case Kind::audio:
        return QStringLiteral("audio");
    case Kind::other:
        break;
    }
    return QStringLiteral("other");
}

bool Preview::mayOpenOutside(const QString &file)
{
    const QString path = Media::localPath(file);
    return !path.isEmpty() && mayOpenWithDefaultProgram(path);
}

bool Preview::openOutside(const QString &file)
{
    if (!mayOpenOutside(file))
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(Media::localPath(file)));
}

QString Preview::fileName(const QString &file)
{
    const QString path = Media::localPath(file);
    return path.isEmpty() ? QString() : QFileInfo(path).fileName();
}

QString Preview::playbackTime(qint64 milliseconds)
{
    return quorlin::playbackTime(milliseconds);
}

} // namespace quorlin::ui
