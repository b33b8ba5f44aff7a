#include "snapshot/snapshotsessions.h"

#include "snapshot/snapshotsession.h"

#include "backup/smsdatabasecache.h"

#include <QFileInfo>

#include <QMutexLocker>

#include <algorithm>

namespace quorlin {

std::shared_ptr<SnapshotSession> SnapshotSessions::open(const BackupInfo &backup,
                                                        const std::optional<QString> &password)
{
    const auto sameFolder = [&backup](const std::shared_ptr<SnapshotSession> &session) {
        return session->backup().location == backup.location;
    };
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = std::find_if(m_open.cbegin(), m_open.cend(), sameFolder);
        // A password given again means a fresh unlock was asked for: it is tried, not skipped.
        if (found != m_open.cend() && !password && (*found)->isCurrent()) {
            std::shared_ptr<SnapshotSession> session = *found;
            m_open.removeAll(session);
            m_open.prepend(session);
            return session;
        }
        m_open.removeIf(sameFolder);
    }
    // Opening copies and reads files: never under the lock, which would hold up other snapshots.
    std::shared_ptr<SnapshotSession> session = SnapshotSession::open(backup, password, &m_keys);
    const QMutexLocker lock(&m_mutex);
    m_open.removeIf(sameFolder);
    m_open.prepend(session);
    while (m_open.size() > keptSessions)
        m_open.removeLast();
    return session;
}

void SnapshotSessions::forget(const QString &location)
{
    if (QFileInfo::exists(location))
        m_keys.forget(canonicalSnapshotPath(location));
    const QMutexLocker lock(&m_mutex);
    m_open.removeIf([&location](const std::shared_ptr<SnapshotSession> &session) {
        return session->backup().location == location;
    });
}

void SnapshotSessions::clear()
{
    const QMutexLocker lock(&m_mutex);
    m_open.clear();
}

} // namespace quorlin
