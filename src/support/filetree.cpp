#include "support/filetree.h"

#include "support/quorlinerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlin {

namespace {

// Walks by descriptor, so that a folder renamed or replaced by a link meanwhile is never followed.
qint64 allocatedSizeAt(int folderFd, HiddenEntries hidden)
{
    DIR *dir = ::fdopendir(folderFd);
    if (!dir) {
        ::close(folderFd);
        return 0;
    }
    qint64 total = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const char *name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        if (name[0] == '.' && hidden == HiddenEntries::skip)
            continue;
        struct stat info {};
        if (entry->d_type != DT_DIR) {
            if (::fstatat(::dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISREG(info.st_mode)) {
                total += qint64(info.st_blocks) * 512;
                continue;
            }
            if (!S_ISDIR(info.st_mode))
                continue; // links, devices, sockets: not stored data
        }
        const int childFd = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (childFd >= 0)
            total += allocatedSizeAt(childFd, hidden);
    }
    ::closedir(dir);
    return total;
}

} // namespace

bool isSafeEntryName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QChar(u'\0'));
}

bool removeTree(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    if (S_ISDIR(info.st_mode))
        return QDir(path).removeRecursively();
    return ::unlink(QFile::encodeName(path).constData()) == 0;
}

void makeFolder(const QString &path)
{
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), error);
    if (error)
        throw FileSystemError(QString::fromLocal8Bit(error.message()));
    if (!QFileInfo(path).isDir())
        throw FileSystemError(QStringLiteral("Not a directory: ") + path);
}

qint64 allocatedSize(const QString &folder, HiddenEntries hidden)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    return allocatedSizeAt(fd, hidden);
}

} // namespace quorlin
