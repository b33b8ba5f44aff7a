#include "support/safefile.h"

#include <QDir>
#include <QFile>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlin {

namespace {

QString reasonFor(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

[[noreturn]] void fail(const QString &path, const QString &reason)
{
    throw FileSystemError(QStringLiteral("Cannot read %1: %2").arg(path, reason));
}

// The components of `path` below `root`; FileSystemError when it is not beneath it.
QStringList componentsBelow(const QString &root, const QString &path)
{
    const QString cleanRoot = QDir::cleanPath(root);
    QString relative = path;
    if (QDir::isAbsolutePath(path)) {
        const QString cleanPath = QDir::cleanPath(path);
        const QString prefix =
            cleanRoot.endsWith(QLatin1Char('/')) ? cleanRoot : cleanRoot + QLatin1Char('/');
        if (!cleanPath.startsWith(prefix))
            fail(path, QStringLiteral("not inside %1").arg(cleanRoot));
        relative = cleanPath.mid(prefix.size());
    }
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        fail(path, QStringLiteral("not a file inside %1").arg(cleanRoot));
    for (const QString &part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QChar(u'\0')))
            fail(path, QStringLiteral("not inside %1").arg(cleanRoot));
    }
    return parts;
}

int openAt(int folder, const QString &name, int flags)
{
    int fd = -1;
    do {
        fd = ::openat(folder, QFile::encodeName(name).constData(), flags | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The descriptor of an open regular file, or the reason it is not one.
void requireRegular(const FileHandle &file, const QString &path)
{
    struct stat info {};
    if (::fstat(file.fd(), &info) != 0)
        fail(path, reasonFor(errno));
    if (!S_ISREG(info.st_mode))
        fail(path, QStringLiteral("not a regular file"));
    // Reads block normally again; O_NONBLOCK only guarded the open itself.
    const int flags = ::fcntl(file.fd(), F_GETFL);
    if (flags >= 0)
        ::fcntl(file.fd(), F_SETFL, flags & ~O_NONBLOCK);
}

// Opens the last component: no link followed, no blocking on a FIFO. Nothing when it is absent.
std::optional<FileHandle> openFinal(int folder, const QString &name, const QString &path)
{
    FileHandle file(openAt(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    if (!file.isOpen()) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(path, errno == ELOOP ? QStringLiteral("a symbolic link") : reasonFor(errno));
    }
    requireRegular(file, path);
    return file;
}

bool readAll(int fd, QByteArray &into, qint64 maxBytes)
{
    char buffer[1 << 16];
    while (into.size() < maxBytes) {
        const qint64 want = std::min<qint64>(qint64(sizeof buffer), maxBytes - into.size());
        const ssize_t got = ::read(fd, buffer, size_t(want));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        into.append(buffer, qsizetype(got));
    }
    return true;
}

bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size_t(size));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

} // namespace

FileHandle::~FileHandle()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

FileHandle &FileHandle::operator=(FileHandle &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

std::optional<FileHandle> openSnapshotFile(const QString &root, const QString &path)
{
    const QStringList parts = componentsBelow(root, path);
    FileHandle folder(openAt(AT_FDCWD, QDir::cleanPath(root), O_RDONLY | O_DIRECTORY));
    if (!folder.isOpen()) {
        if (errno == ENOENT)
            return std::nullopt;
        fail(path, reasonFor(errno));
    }
    // O_NOFOLLOW guards only the last component, so each folder is opened on its own.
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        FileHandle next(openAt(folder.fd(), parts.at(i), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
        if (!next.isOpen()) {
            if (errno == ENOENT)
                return std::nullopt;
            fail(path, errno == ELOOP || errno == ENOTDIR ? QStringLiteral("passes a symbolic link or a file")
                                                          : reasonFor(errno));
        }
        folder = std::move(next);
    }
    return openFinal(folder.fd(), parts.last(), path);
}

void copySnapshotFile(const QString &root, const QString &path, const QString &destination)
{
    const std::optional<FileHandle> source = openSnapshotFile(root, path);
    if (!source)
        fail(path, QStringLiteral("no such file"));
    const QString partial =
        destination + QStringLiteral(".partial-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
    const QByteArray partialName = QFile::encodeName(partial);
    const auto cannotWrite = [&](int error) {
        ::unlink(partialName.constData());
        throw FileSystemError(
            QStringLiteral("Cannot copy %1 to %2: %3").arg(path, destination, reasonFor(error)));
    };
    FileHandle target(
        ::open(partialName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!target.isOpen())
        cannotWrite(errno);
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(source->fd(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            cannotWrite(errno);
        }
        if (got == 0)
            break;
        if (!writeAll(target.fd(), buffer, got))
            cannotWrite(errno);
    }
    if (::close(target.release()) != 0)
        cannotWrite(errno);
    if (::rename(partialName.constData(), QFile::encodeName(destination).constData()) != 0)
        cannotWrite(errno);
}

std::optional<QByteArray> readSnapshotFile(const QString &root, const QString &path, qint64 maxBytes,
                                           bool tail)
{
    const std::optional<FileHandle> file = openSnapshotFile(root, path);
    if (!file)
        return std::nullopt;
    if (tail) {
        struct stat info {};
        if (::fstat(file->fd(), &info) != 0)
            fail(path, reasonFor(errno));
        if (info.st_size > maxBytes && ::lseek(file->fd(), info.st_size - maxBytes, SEEK_SET) < 0)
            fail(path, reasonFor(errno));
    }
    QByteArray bytes;
    if (!readAll(file->fd(), bytes, maxBytes))
        fail(path, reasonFor(errno));
    return bytes;
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes)
{
    try {
        const FileHandle file(openAt(AT_FDCWD, path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
        if (!file.isOpen())
            return std::nullopt;
        requireRegular(file, path);
        QByteArray bytes;
        if (!readAll(file.fd(), bytes, maxBytes + 1) || bytes.size() > maxBytes)
            return std::nullopt;
        return bytes;
    } catch (const FileSystemError &) {
        return std::nullopt;
    }
}

} // namespace quorlin
