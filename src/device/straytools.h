#pragma once

#include <QList>
#include <QString>

#include <chrono>

namespace quorlin {

// Backup tools of this user, other than ourselves, whose command line targets the device folder:
// runs of an earlier Quorlin that did not end. Another person's backups, or our user's backups of
// other folders, are never among them. Read from /proc.
[[nodiscard]] QList<qint64> strayBackupTools(const QString &deviceFolder);
// Ends those tools: SIGTERM, then SIGKILL to any still there after the grace period. Blocks for
// at most the grace period; run it on the thread pool.
void endStrayBackupTools(const QString &deviceFolder, std::chrono::milliseconds grace);
// Whether the process has ended, or is a zombie that only its parent can still collect.
[[nodiscard]] bool processHasEnded(qint64 pid);

} // namespace quorlin
