#include "support/passivefiletype.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSet>

#include <sys/stat.h>

namespace quorlin {

namespace {

// Every type that may be handed to the desktop's default program, by its canonical name. Only
// names count, never what a type inherits: playlists and PostScript derive from text/plain, and
// macro documents or QuickTime media links derive from listed types, yet all of them make their
// program run code or fetch other files or addresses.
const QSet<QString> &passiveTypes()
{
    static const QSet<QString> types = {
        QStringLiteral("application/pdf"),
        QStringLiteral("text/plain"),
        QStringLiteral("text/csv"),
        QStringLiteral("application/rtf"),
        QStringLiteral("application/msword"),
        QStringLiteral("application/vnd.ms-excel"),
        QStringLiteral("application/vnd.ms-powerpoint"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.wordprocessingml.document"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.presentation"),
        QStringLiteral("application/vnd.oasis.opendocument.text"),
        QStringLiteral("application/vnd.oasis.opendocument.spreadsheet"),
        QStringLiteral("application/vnd.oasis.opendocument.presentation"),
        QStringLiteral("image/jpeg"),
        QStringLiteral("image/png"),
        QStringLiteral("image/gif"),
        QStringLiteral("image/heif"),
        QStringLiteral("image/avif"),
        QStringLiteral("image/webp"),
        QStringLiteral("image/bmp"),
        QStringLiteral("image/tiff"),
        QStringLiteral("image/x-adobe-dng"),
        QStringLiteral("audio/mp4"),
        QStringLiteral("audio/x-m4b"),
        QStringLiteral("audio/mpeg"),
        QStringLiteral("audio/aac"),
        QStringLiteral("audio/amr"),
        QStringLiteral("audio/x-caf"),
        QStringLiteral("audio/x-wav"),
        QStringLiteral("audio/x-aiff"),
        QStringLiteral("audio/flac"),
        QStringLiteral("audio/ogg"),
        QStringLiteral("audio/x-vorbis+ogg"),
        QStringLiteral("audio/x-opus+ogg"),
        QStringLiteral("video/mp4"),
        QStringLiteral("video/quicktime"),
        QStringLiteral("video/3gpp"),
        QStringLiteral("video/3gpp2"),
        QStringLiteral("video/mpeg"),
        QStringLiteral("video/webm"),
        QStringLiteral("video/x-msvideo"),
        QStringLiteral("video/x-matroska"),
    };
    return types;
}

bool isPassive(const QMimeType &type)
{
    return passiveTypes().contains(type.name());
}

bool isText(const QMimeType &type)
{
    return type.inherits(QStringLiteral("text/plain"));
}

// What content sniffing reports for containers whose real type only the name tells (an office
// document is a ZIP or an OLE compound file inside).
bool isNeutralContainer(const QMimeType &type)
{
    static const QSet<QString> types = {QStringLiteral("application/octet-stream"),
                                        QStringLiteral("application/zip"),
                                        QStringLiteral("application/x-ole-storage")};
    return types.contains(type.name());
}

} // namespace

bool mayOpenWithDefaultProgram(const QString &path)
{
    struct stat info {};
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    static const QMimeDatabase database;
    const QMimeType byName = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QMimeType byDefault = database.mimeTypeForFile(path, QMimeDatabase::MatchDefault);
    const QMimeType byContent = database.mimeTypeForFile(path, QMimeDatabase::MatchContent);
    // Text content counts as text only under a text name: a list of paths or addresses named
    // "clip.mp4" would reach a player, which takes it for a playlist.
    return isPassive(byName) && isPassive(byDefault) &&
           (isPassive(byContent) || isNeutralContainer(byContent)) && (!isText(byContent) || isText(byName));
}

} // namespace quorlin
