#pragma once

#include "model/backupinfo.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

namespace quorlin {

class SnapshotSession;

// The snapshots the window has open, by folder, so that the conversation list and every
// conversation opened after it share one manifest, one database copy and one read of the address
// book. A session is handed out again only while it is current; otherwise the snapshot is opened
// afresh. Blocking like the sessions themselves; safe to use from several threads.
class SnapshotSessions {
public:
    // The open session of this snapshot, or a new one. An encrypted snapshot that this run has not
    // unlocked needs its password. Throws what SnapshotSession::open throws.
    [[nodiscard]] std::shared_ptr<SnapshotSession>
    open(const BackupInfo &backup, const std::optional<QString> &password = std::nullopt);
    // Lets go of the session of a snapshot that was deleted or is no longer shown.
    void forget(const QString &location);
    // Lets go of every session, as when the cache they read from is cleared.
    void clear();

private:
    // The window shows one snapshot at a time; keeping the one before it open as well makes going
    // back quick, while more would only hold memory and open files.
    static constexpr qsizetype keptSessions = 2;

    QMutex m_mutex;
    QList<std::shared_ptr<SnapshotSession>> m_open; // most recently used first
};

} // namespace quorlin
