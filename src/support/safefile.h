#pragma once

#include "support/quorlinerror.h"

#include <QByteArray>
#include <QString>

#include <limits>
#include <optional>

namespace quorlin {

// Reading files out of a backup snapshot, which is untrusted: a symbolic link there could point at
// any private file, and a FIFO or device would block a reader for ever. Every folder below the
// snapshot root is opened without following links, the file itself without following a link and
// without blocking, and only a regular file is read. Failures are FileSystemError naming the path.

// An open file descriptor, closed when the object goes away.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : m_fd(fd) {}
    ~FileHandle();
    FileHandle(FileHandle &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    FileHandle &operator=(FileHandle &&other) noexcept;
    FileHandle(const FileHandle &) = delete;
    FileHandle &operator=(const FileHandle &) = delete;

    [[nodiscard]] int fd() const { return m_fd; }
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    // Hands the descriptor over to the caller, who closes it.
    [[nodiscard]] int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// Opens `path` (absolute beneath `root`, or relative to it) for reading. Nothing when no entry
// exists at that path; FileSystemError when the path leaves the root, passes a symbolic link, or
// names anything but a regular file.
[[nodiscard]] std::optional<FileHandle> openSnapshotFile(const QString &root, const QString &path);

// Copies a snapshot file to `destination` through a temporary name beside it, so that a failed copy
// never leaves a partial file behind. The copy gets mode 0644 (less the umask), whatever the
// source's mode. An existing destination is replaced. FileSystemError when the source is missing.
void copySnapshotFile(const QString &root, const QString &path, const QString &destination);

// Reads at most `maxBytes` of a snapshot file: its first bytes, or with `tail` its last ones.
// Nothing when the file does not exist.
[[nodiscard]] std::optional<QByteArray> readSnapshotFile(const QString &root, const QString &path,
                                                         qint64 maxBytes = std::numeric_limits<qint64>::max(),
                                                         bool tail = false);

// The whole content of the regular file at `path` when it has at most `maxBytes` bytes; the last
// component is not followed when it is a link, and a FIFO or device does not block. Nothing
// otherwise. For files named directly, such as a snapshot's Info.plist.
[[nodiscard]] std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes);

} // namespace quorlin
