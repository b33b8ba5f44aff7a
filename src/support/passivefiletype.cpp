#include "support/passivefiletype.h"

#include <QFile>
#include <QMimeDatabase>
#include <QSet>

#include <sys/stat.h>

namespace quorlin {

namespace {

const QSet<QString> &passiveDocuments()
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
    };
    return types;
}

// Types under image/, audio/ and video/ that are not passive: SVG can hold scripts and links,
// playlists make a player fetch other files or addresses.
const QSet<QString> &activeMedia()
{
    static const QSet<QString> types = {
        QStringLiteral("image/svg+xml"),
        QStringLiteral("image/svg+xml-compressed"),
        QStringLiteral("audio/x-mpegurl"),
        QStringLiteral("audio/mpegurl"),
        QStringLiteral("audio/x-scpls"),
        QStringLiteral("audio/x-ms-asx"),
        QStringLiteral("audio/x-ms-wax"),
        QStringLiteral("video/x-ms-wvx"),
        QStringLiteral("video/x-ms-asx"),
        QStringLiteral("audio/x-iriver-pla"),
        QStringLiteral("application/vnd.apple.mpegurl"),
    };
    return types;
}

bool isPassive(const QMimeType &type)
{
    const QString name = type.name();
    if (passiveDocuments().contains(name))
        return true;
    if (activeMedia().contains(name))
        return false;
    return name.startsWith(QLatin1String("image/")) || name.startsWith(QLatin1String("audio/")) ||
           name.startsWith(QLatin1String("video/"));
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
    return isPassive(byName) && isPassive(byDefault) &&
           (isPassive(byContent) || isNeutralContainer(byContent));
}

} // namespace quorlin
