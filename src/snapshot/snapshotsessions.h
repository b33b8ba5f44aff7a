#pragma once

#include "backup/backupkeystore.h"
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
    // The open session of this snapshot, or a new one. An encrypted snapshot needs its password
    // unless its keys are in keys(). Throws what SnapshotSession::open throws.
    [[nodiscard]] std::shared_ptr<SnapshotSession>
    open(const BackupInfo &backup, const std::optional<QString> &password = std::nullopt);
    // Lets go of the session of a snapshot about to be deleted, and of its keys, which would
    // otherwise be offered to whatever later takes its place. Call it while the folder still exists.
    void forget(const QString &location);
    // The keys of the encrypted snapshots unlocked in this window, kept for as long as it runs.
    [[nodiscard]] BackupKeyStore &keys() { return m_keys; }

private:
    // The window shows one snapshot at a time; keeping the one before it open as well makes going
    // back quick, while more would only hold memory and open files.
    static constexpr qsizetype keptSessions = 2;

    BackupKeyStore m_keys;
    QMutex m_mutex;
    QList<std::shared_ptr<SnapshotSession>> m_open; // most recently used first
};

} // namespace quorlin
