/*
 * Provides the folders where decrypted plaintext is written: a private subfolder of
 * XDG_RUNTIME_DIR when it has room beyond runtimeFolderReserve, otherwise one under the cache
 * folder. A process-wide Session, guarded by its mutex, holds one Place per location, each a
 * randomly named session folder with a .lock file held under flock while its descriptor stays
 * open. Session folders whose lock no running program holds count as abandoned and are deleted
 * whenever decrypted files are removed. closeDecryptedFiles marks the session closed, after which
 * decryptedFilesFolder throws.
 */
#include "backup/decryptedfiles.h"

#include "support/freespace.h"
#include "support/quorlinerror.h"
#include "support/supportfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QUuid>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlin {

namespace {

// Lock file inside each session folder; its flock lasts as long as the descriptor that took it
// stays open.
const QString lockName = QStringLiteral(".lock");

// One place's folder of this program and the lock that marks it as in use.
struct Place {
    QString folder;
    // -1 means no lock is held; removePlace closes it and resets it.
    int lockFd = -1;
};

struct Session {
    QMutex mutex;
    Place runtime;
    Place cache;
    // Never cleared once set, so no folder is handed out after closeDecryptedFiles.
    bool closed = false;
};

Session &session()
{
    // A function-local static is built on first use, and C++ makes that initialisation
    // thread-safe.
    static Session current;
    return current;
}

QString cacheRoot()
{
    return cacheFolder() + QStringLiteral("/decrypted");
}

QString runtimeRoot(const QString &runtimeFolder)
{
    return QDir::cleanPath(runtimeFolder) + QStringLiteral("/quorlin-decrypted");
}

// What the desktop session promises of XDG_RUNTIME_DIR, checked rather than trusted: a variable
// left over from another user, or pointing at a shared folder, must not receive plaintext.
bool isPrivateRuntimeFolder(const QString &runtimeFolder)
{
    // lstat makes a symbolic link fail S_ISDIR; mode 0700 passes the 0077 test, 0755 fails it.
    if (runtimeFolder.isEmpty() || !QDir::isAbsolutePath(runtimeFolder))
        return false;
    struct stat status {};
    return ::lstat(QFile::encodeName(runtimeFolder).constData(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::getuid() && (status.st_mode & 0077) == 0;
}

// True when no running program holds the folder's lock (or it has none).
bool isAbandoned(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + lockName).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    // A folder without a lock file, such as one whose program stopped before locking it, counts as
    // abandoned.
    if (fd < 0)
        return true;
    // flock locks belong to open file descriptions, so this fresh open conflicts even with this
    // program's own held lock; only an unheld lock succeeds.
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd); // drops the lock just taken
    return free;
}

void removePlace(Place &place)
{
    if (!place.folder.isEmpty()) {
        QDir(place.folder).removeRecursively();
        place.folder.clear();
    }
    if (place.lockFd >= 0) {
        ::close(place.lockFd);
        place.lockFd = -1;
    }
}

QString openPlace(Place &place, const QString &root)
{
    // The random name gives each running program its own folder under a shared root.
    const QString folder =
        root + QStringLiteral("/session-") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    // A folder of an earlier place (XDG_RUNTIME_DIR changed meanwhile) would otherwise stay unlocked.
    removePlace(place);
    if (!makePrivateFolder(root) || !makePrivateFolder(folder))
        throw FileSystemError(QStringLiteral("Quorlin could not create the private folder %1.").arg(folder));
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + lockName).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Nothing is recorded in the place until the lock is held, so a failure leaves the place
    // empty.
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw FileSystemError(QStringLiteral("Quorlin could not lock the private folder %1.").arg(folder));
    }
    place.lockFd = fd;
    place.folder = folder;
    return folder;
}

void removeAbandoned(const QString &rootPath)
{
    const QDir root(rootPath);
    if (!root.exists())
        return;
    const QStringList sessions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : sessions) {
        const QString folder = root.filePath(name);
        if (isAbandoned(folder))
            QDir(folder).removeRecursively();
    }
}

void removeAll(Session &current)
{
    removePlace(current.runtime);
    removePlace(current.cache);
    removeAbandoned(cacheRoot());
    const QString runtimeFolder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateRuntimeFolder(runtimeFolder))
        removeAbandoned(runtimeRoot(runtimeFolder));
}

} // namespace

bool makePrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    // lstat rejects a link placed at the path and a folder owned by another user.
    if (::lstat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    // An existing folder with looser bits, such as 0755, is tightened to 0700 rather than refused.
    return (status.st_mode & 0777) == 0700 || ::chmod(name.constData(), 0700) == 0;
}

QString decryptedFilesRoot(qint64 bytesAboutToWrite, const QString &runtimeFolder,
                           const FreeSpaceProbe &freeSpace)
{
    if (isPrivateRuntimeFolder(runtimeFolder)) {
        const std::optional<qint64> free = freeSpace(runtimeFolder);
        // Negative requests count as 0; if the free space is unknown, or free minus reserve is
        // below the request, the cache is used instead.
        if (free && *free - runtimeFolderReserve >= std::max<qint64>(bytesAboutToWrite, 0))
            return runtimeRoot(runtimeFolder);
    }
    return cacheRoot();
}

QString decryptedFilesFolder(qint64 bytesAboutToWrite)
{
    Session &current = session();
    const QMutexLocker lock(&current.mutex);
    if (current.closed)
        throw FileSystemError(QStringLiteral("Quorlin is quitting and decrypts nothing more."));
    const QString root = decryptedFilesRoot(bytesAboutToWrite, qEnvironmentVariable("XDG_RUNTIME_DIR"),
                                            [](const QString &folder) { return availableBytes(folder); });
    const bool inCache = root == cacheRoot();
    Place &place = inCache ? current.cache : current.runtime;
    // Reused only while it still lies under the root just chosen and exists; otherwise openPlace
    // removes the old one and opens a new folder.
    if (!place.folder.isEmpty() && place.folder.startsWith(root + QLatin1Char('/')) &&
        QFileInfo::exists(place.folder))
        return place.folder;
    // makePrivateFolder creates only the last level, so the cache folder above it must exist
    // first.
    if (inCache)
        QDir().mkpath(cacheFolder());
    return openPlace(place, root);
}

void removeDecryptedFiles()
{
    Session &current = session();
    const QMutexLocker lock(&current.mutex);
    removeAll(current);
}

void closeDecryptedFiles()
{
    Session &current = session();
    const QMutexLocker lock(&current.mutex);
    // Set before removal, under the same lock, so no later call can make a new plaintext folder
    // after this cleanup.
    current.closed = true;
    removeAll(current);
}

} // namespace quorlin
