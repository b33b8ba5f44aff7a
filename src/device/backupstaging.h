#pragma once

#include <QDateTime>
#include <QString>

namespace quorlin {

// The folder work of a backup run, done on the thread pool.

// "yyyy-MM-dd_HH-mm-ss" of the instant in local time.
[[nodiscard]] QString snapshotName(const QDateTime &instant);
// Removes ".working-" leftovers of the device folder. Tool output a failed run left behind (the
// folder named after the device) is never deleted: it is moved aside as a snapshot named by its
// date, so the catalogue lists it.
void clearStagingLeftovers(const QString &deviceFolder, const QString &udid);
// Moves a folder without ever replacing what lies at the destination; throws FileSystemError
// naming both folders.
void moveFolder(const QString &source, const QString &destination);
// Removes a file, a link (never what it points to) or a whole folder; failures are ignored.
void removeEntry(const QString &path);
[[nodiscard]] bool entryExists(const QString &path);

} // namespace quorlin
