#include "backup/decryptedfiles.h"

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

const QString lockName = QStringLiteral(".lock");

struct Session {
    QMutex mutex;
    QString folder;
    int lockFd = -1;
};

Session &session()
{
    static Session current;
    return current;
}

QString rootFolder()
{
    return cacheFolder() + QStringLiteral("/decrypted");
}

// True when no running program holds the folder's lock (or it has none).
bool isAbandoned(const QString &folder)
{
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + lockName).constData(),
                          O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd); // drops the lock just taken
    return free;
}

} // namespace

bool makePrivateFolder(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    if (::lstat(name.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return false;
    return (status.st_mode & 0777) == 0700 || ::chmod(name.constData(), 0700) == 0;
}

QString decryptedFilesFolder()
{
    Session &current = session();
    const QMutexLocker lock(&current.mutex);
    if (!current.folder.isEmpty() && QFileInfo::exists(current.folder))
        return current.folder;
    QDir().mkpath(cacheFolder());
    const QString root = rootFolder();
    const QString folder =
        root + QStringLiteral("/session-") + QUuid::createUuid().toString(QUuid::Id128).left(16);
    if (!makePrivateFolder(root) || !makePrivateFolder(folder))
        throw FileSystemError(QStringLiteral("Quorlin could not create the private folder %1.").arg(folder));
    const int fd = ::open(QFile::encodeName(folder + QLatin1Char('/') + lockName).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (fd >= 0)
            ::close(fd);
        throw FileSystemError(QStringLiteral("Quorlin could not lock the private folder %1.").arg(folder));
    }
    if (current.lockFd >= 0)
        ::close(current.lockFd);
    current.lockFd = fd;
    current.folder = folder;
    return folder;
}

void removeDecryptedFiles()
{
    Session &current = session();
    const QMutexLocker lock(&current.mutex);
    if (!current.folder.isEmpty()) {
        QDir(current.folder).removeRecursively();
        current.folder.clear();
    }
    if (current.lockFd >= 0) {
        ::close(current.lockFd);
        current.lockFd = -1;
    }
    const QDir root(rootFolder());
    if (!root.exists())
        return;
    const QStringList sessions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QString &name : sessions) {
        const QString folder = root.filePath(name);
        if (isAbandoned(folder))
            QDir(folder).removeRecursively();
    }
}

} // namespace quorlin
