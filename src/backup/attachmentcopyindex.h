#pragma once

#include <QHash>
#include <QLockFile>
#include <QString>

#include <memory>

namespace quorlin {

// Where a copy came from: the backup file (its manifest fileID, or another key that names one
// source) and that source's size in bytes.
struct CopyOrigin {
    QString source;
    qint64 size = -1;

    friend bool operator==(const CopyOrigin &, const CopyOrigin &) = default;
};

// The record of which file in a folder of attachment copies was made from what, kept beside the
// copies in a small hidden file. It assigns each attachment its own copy name: a copy is reused
// only for the same origin, and any other attachment with the same readable name gets a numbered
// name of its own ("IMG_0001 (2).JPG"). Names are handed out one at a time, in the order of the
// calls, so two loads that assign in message order agree. Holds the folder's lock from creation
// until save() or destruction, so two loads never hand out names at the same time.
class AttachmentCopyIndex {
public:
    explicit AttachmentCopyIndex(QString folder);
    // The same with the record (and its lock, recordPath + ".lock") kept elsewhere, so that a folder
    // people share holds only the copies. A record left in the folder by an earlier version is
    // read when there is none at recordPath, and removed once the record is saved there.
    AttachmentCopyIndex(QString folder, QString recordPath);
    ~AttachmentCopyIndex();
    AttachmentCopyIndex(const AttachmentCopyIndex &) = delete;
    AttachmentCopyIndex &operator=(const AttachmentCopyIndex &) = delete;

    struct Slot {
        QString fileName;
        bool needsCopy = true; // false when the copy is already in place
    };

    // The name for a copy of `origin` that starts from `baseName`. A name is skipped when it is
    // recorded for another origin or when an unrecorded file of that name is in the way (it is
    // never replaced). Throws FileSystemError when no name is left.
    [[nodiscard]] Slot assign(const QString &baseName, const CopyOrigin &origin);

    // Writes the record atomically and releases the lock. Throws FileSystemError.
    void save();

    [[nodiscard]] const QString &folder() const { return m_folder; }
    [[nodiscard]] static QString indexFileName(); // ".quorlin-copies.json"

private:
    void load();

    QString m_folder;
    QString m_recordPath;
    bool m_legacyRecord = false; // the record was read from the folder itself
    std::unique_ptr<QLockFile> m_lock;
    QHash<QString, CopyOrigin> m_entries; // file name -> origin
    bool m_changed = false;
};

// Copies `source` to `target` through a temporary name in the target's folder, so `target` is
// either absent or complete. Safe to run for different targets at the same time. Throws
// FileSystemError naming both files.
void copyFileAtomically(const QString &source, const QString &target);

} // namespace quorlin
