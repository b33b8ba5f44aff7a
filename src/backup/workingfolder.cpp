#include "backup/workingfolder.h"

#include "support/quorlinerror.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlin {

namespace {

// A listing may remove the folder between its creation and the lock; the writer then starts over.
constexpr int maxAttempts = 100;

int openFolder(const QByteArray &path)
{
    return ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

bool sameFile(int fd, const QByteArray &path)
{
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

WorkingFolderHold::WorkingFolderHold(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    for (int attempt = 0; attempt < maxAttempts; ++attempt) {
        QDir().mkpath(path);
        const int fd = openFolder(encoded);
        if (fd < 0)
            continue;
        // Shared: a writer only keeps removers out.
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0 && sameFile(fd, encoded)) {
            m_fd = fd;
            return;
        }
        ::close(fd);
    }
    throw FileSystemError(QStringLiteral("Quorlin could not create %1.").arg(QDir::toNativeSeparators(path)));
}

WorkingFolderHold::~WorkingFolderHold()
{
    if (m_fd >= 0)
        ::close(m_fd); // releases the lock
}

bool removeUnheldWorkingItem(const QString &path)
{
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode))
        return ::unlink(encoded.constData()) == 0;
    const int fd = openFolder(encoded);
    if (fd < 0)
        return false;
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        removed = QDir(path).removeRecursively();
    ::close(fd);
    return removed;
}

} // namespace quorlin
