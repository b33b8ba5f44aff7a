#include "support/freespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/statvfs.h>

#include <limits>

namespace quorlin {

std::optional<qint64> availableBytes(const QString &folder)
{
    QString existing = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo(existing).isDir()) {
        const QString parent = QFileInfo(existing).path();
        if (parent == existing)
            return std::nullopt;
        existing = parent;
    }
    // Asked of the folder itself rather than through the mount table, which a container or a
    // chroot may not match.
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(existing).constData(), &info) != 0 || info.f_frsize == 0)
        return std::nullopt;
    const auto limit = static_cast<unsigned long long>(std::numeric_limits<qint64>::max());
    const unsigned long long blocks = info.f_bavail;
    if (blocks > limit / info.f_frsize)
        return std::numeric_limits<qint64>::max();
    return static_cast<qint64>(blocks * info.f_frsize);
}

} // namespace quorlin
