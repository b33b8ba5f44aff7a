#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace quorlin {

// What a private copy of sms.db was made from: the snapshot, the stored file and the size and
// modification time of the stored file and of its write-ahead log. A copy is fresh only while
// every one of these still matches, so an older or a different source is never mistaken for it.
struct SmsCopySource {
    QString snapshot; // canonical path of the snapshot folder
    QString fileID;
    qint64 size = -1;
    qint64 modifiedMSecs = -1;
    bool hasWal = false;
    qint64 walSize = -1;
    qint64 walModifiedMSecs = -1;

    friend bool operator==(const SmsCopySource &, const SmsCopySource &) = default;
};

// The source record of a stored sms.db (and its log when there is one); nothing when the stored
// file's attributes cannot be read.
[[nodiscard]] std::optional<SmsCopySource> smsCopySource(const QString &snapshotRoot, const QString &fileID,
                                                         const QString &sourcePath,
                                                         const std::optional<QString> &walPath);

// The canonical form of a snapshot folder's path, which names its copy; the cleaned absolute
// path when the folder does not exist (any more).
[[nodiscard]] QString canonicalSnapshotPath(const QString &snapshotRoot);

// The copy's location in `folder` (smsDatabaseCacheFolder() when empty): one per snapshot and
// stored file.
[[nodiscard]] QString smsDatabaseCopyPath(const QString &snapshotRoot, const QString &fileID,
                                          const QString &folder = {});

// Copies one stored file (the database or its log) to a destination; throws QuorlinError.
using StoredFileCopier = std::function<void(const QString &source, const QString &destination)>;

// True when the copy must be made again: it or its record is missing or unreadable, or the record
// names another source than `current`.
[[nodiscard]] bool cacheNeedsRefresh(const QString &copyPath, const SmsCopySource &current);

// The private copy for `current`, made again when cacheNeedsRefresh says so. A new copy is built
// under a temporary name, with the log folded in, and renamed into place, so a reader of the old
// copy is not disturbed. `copier` replaces the plain copy of the stored files (an encrypted backup
// decrypts them) and `folder` the cache folder. Throws FileSystemError or DatabaseError, or what
// `copier` throws.
[[nodiscard]] QString provideSmsDatabaseCopy(const SmsCopySource &current, const QString &sourcePath,
                                             const std::optional<QString> &walPath,
                                             const StoredFileCopier &copier = {}, const QString &folder = {});

// What the copy at `copyPath` was made from, as recorded beside it; nothing without a readable record.
[[nodiscard]] std::optional<SmsCopySource> recordedSmsCopySource(const QString &copyPath);

// The same source as one text, for data derived from a copy to note what it was made from.
[[nodiscard]] QByteArray smsCopySourceText(const SmsCopySource &source);

// The search index of the copy at `copyPath`: beside it, so that it lives and goes with it.
[[nodiscard]] QString smsSearchIndexPath(const QString &copyPath);

// The temporary name a new search index is built under before it is moved into place; the
// clean-up of copies removes such names when they are left over.
[[nodiscard]] QString partialSearchIndexPath(const QString &copyPath);

// Removes the copies made from one snapshot folder (for example when it is deleted), with their
// search indexes.
void removeSmsDatabaseCopies(const QString &canonicalSnapshot);

// Removes the copies whose snapshot folder no longer exists, and copies from before copies had
// records. Leaves everything else alone.
void removeOrphanedSmsDatabaseCopies();

} // namespace quorlin
