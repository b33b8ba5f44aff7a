#pragma once

#include "model/backupinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace quorlin {

// Backups Quorlin did not make, in folders the user chose (copied from a Mac, or idevicebackup2's
// target folder, which holds one <udid> snapshot folder per phone). They are listed read-only, as
// BackupInfo::Source::finder, and never pruned or deleted.

// A folder is a snapshot when it directly holds "Manifest.db", "Manifest.plist" or "Info.plist" as
// a regular file (a symbolic link in its place does not count).
[[nodiscard]] bool isSnapshotFolder(const QString &folder);

// The snapshots of a chosen folder: the folder itself when it is one, else its direct child
// folders that are. Locations are built on the folder's canonical path. Child folders reached
// through a symbolic link, hidden ones and unreadable parts are skipped; a missing folder lists
// nothing.
[[nodiscard]] QList<BackupInfo> findOpenedSnapshots(const QString &folder);

// The same for a folder the user has just chosen. Raises FileSystemError with the text to show
// when the folder cannot be read or holds no snapshot.
[[nodiscard]] QList<BackupInfo> openBackupFolderSnapshots(const QString &folder);

// The backups of the backups folder followed by those of the opened folders that are not already
// among them: a snapshot reached twice (by another spelling of its path, or through two opened
// folders) is listed once, and as Quorlin's own when it is one.
[[nodiscard]] QList<BackupInfo> withOpenedFolders(QList<BackupInfo> managed,
                                                  const QStringList &openedFolders);

} // namespace quorlin
