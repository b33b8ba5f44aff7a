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
// Moves the tool's output into the device folder as the snapshot named by `instant`, or by the next
// free second when that name is taken, without ever replacing anything; returns the snapshot's
// folder. Throws FileSystemError naming both folders.
QString moveIntoSnapshot(const QString &source, const QString &deviceFolder, const QDateTime &instant);
[[nodiscard]] bool entryExists(const QString &path);

} // namespace quorlin
