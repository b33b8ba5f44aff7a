#include "snapshot/snapshotsessions.h"

#include "backup/smsdatabasecache.h"
#include "snapshot/snapshotsession.h"

#include <QFileInfo>
#include <QMutexLocker>

#include <algorithm>

namespace quorlin {

namespace {

auto inFolder(const QString &location)
{
    return [&location](const std::shared_ptr<SnapshotSession> &session) {
        return session->backup().location == location;
    };
}

} // namespace

std::shared_ptr<SnapshotSession> SnapshotSessions::open(const BackupInfo &backup,
                                                        const std::optional<QString> &password)
{
    const auto sameFolder = inFolder(backup.location);
    {
        const QMutexLocker lock(&m_mutex);
        const auto found = std::find_if(m_open.cbegin(), m_open.cend(), sameFolder);
        // A password given again means a fresh unlock was asked for: it is tried, not skipped.
        if (found != m_open.cend() && !password && (*found)->isCurrent()) {
            m_open.move(found - m_open.cbegin(), 0);
            return m_open.first();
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
    m_open.removeIf(inFolder(location));
}

} // namespace quorlin
