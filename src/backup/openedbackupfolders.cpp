#include "backup/openedbackupfolders.h"

#include "backup/backupcatalogue.h"
#include "support/quorlinerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>
#include <dirent.h>
#include <optional>
#include <sys/stat.h>

namespace quorlin {

namespace {

bool hasType(const QString &path, mode_t type)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && (info.st_mode & S_IFMT) == type;
}

// The names of the entries of a folder, or nothing when it cannot be listed.
std::optional<QStringList> entryNames(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
    }
    ::closedir(dir);
    names.sort();
    return names;
}

// The path that names a folder the same way however it was reached; the cleaned absolute path
// when it does not exist (a disk that is not connected).
QString canonicalOrClean(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QString shownPath(const QString &folder)
{
    return QDir::toNativeSeparators(folder);
}

// A snapshot outside the backups folder is named after its phone (<udid>), unlike Quorlin's own
// (<udid>/<date>): without an Info.plist, its own name is the best identifier.
std::optional<BackupInfo> readForeignSnapshot(const QString &folder)
{
    std::optional<BackupInfo> backup = readSnapshot(folder, BackupInfo::Source::finder);
    if (backup && !hasType(folder + QStringLiteral("/Info.plist"), S_IFREG))
        backup->udid = QFileInfo(folder).fileName();
    return backup;
}

} // namespace

bool isSnapshotFolder(const QString &folder)
{
    for (const char *marker : {"Manifest.db", "Manifest.plist", "Info.plist"}) {
        if (hasType(folder + QLatin1Char('/') + QLatin1String(marker), S_IFREG))
            return true;
    }
    return false;
}

QList<BackupInfo> findOpenedSnapshots(const QString &folder)
{
    QList<BackupInfo> found;
    if (folder.isEmpty())
        return found;
    // The chosen folder itself may be reached through a link; what lies inside it is not.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty() || !hasType(root, S_IFDIR))
        return found;
    if (isSnapshotFolder(root)) {
        if (auto backup = readForeignSnapshot(root))
            found.append(std::move(*backup));
        return found;
    }
    const std::optional<QStringList> children = entryNames(root);
    if (!children)
        return found;
    for (const QString &name : *children) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString child =
            root == QLatin1String("/") ? QLatin1Char('/') + name : root + QLatin1Char('/') + name;
        if (!hasType(child, S_IFDIR) || !isSnapshotFolder(child))
            continue;
        if (auto backup = readForeignSnapshot(child))
            found.append(std::move(*backup));
    }
    return found;
}

QList<BackupInfo> openBackupFolderSnapshots(const QString &folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir() || !entryNames(folder)) {
        throw FileSystemError(
            QStringLiteral("The folder \u201c%1\u201d could not be opened.").arg(shownPath(folder)));
    }
    QList<BackupInfo> found = findOpenedSnapshots(folder);
    if (found.isEmpty()) {
        throw FileSystemError(
            QStringLiteral("No iPhone backup was found in \u201c%1\u201d.").arg(shownPath(folder)));
    }
    return found;
}

QList<BackupInfo> withOpenedFolders(QList<BackupInfo> managed, const QStringList &openedFolders)
{
    QSet<QString> listed;
    for (const BackupInfo &backup : std::as_const(managed))
        listed.insert(canonicalOrClean(backup.location));
    for (const QString &folder : openedFolders) {
        for (BackupInfo &backup : findOpenedSnapshots(folder)) {
            const QString key = canonicalOrClean(backup.location);
            if (listed.contains(key))
                continue;
            listed.insert(key);
            managed.append(std::move(backup));
        }
    }
    return managed;
}

} // namespace quorlin
