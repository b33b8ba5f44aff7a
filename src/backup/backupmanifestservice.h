#pragma once

#include "backup/backupmanifestencryption.h"
#include "backup/backupmanifesterror.h"

#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

namespace quorlin {

class SqliteDatabase;
class SqliteStatement;

// One row of a backup's Files table.
struct ManifestFile {
    QString fileID;
    QString domain;
    QString relativePath;
    std::optional<qint64> flags;

    static ManifestFile fromRow(const SqliteStatement &row);
};

// Finds files of one backup folder through its Manifest.db, which it only ever reads. Created for
// one load and used by one task at a time.
class BackupManifestService {
public:
    explicit BackupManifestService(QString backupRoot);
    ~BackupManifestService();
    BackupManifestService(const BackupManifestService &) = delete;
    BackupManifestService &operator=(const BackupManifestService &) = delete;

    // Opens Manifest.db; refuses encrypted backups. Throws BackupManifestError.
    void openManifest(std::optional<QString> password = std::nullopt);

    // This snapshot's private copy of sms.db in smsDatabaseCacheFolder(), made again whenever the
    // stored file or its log differs from what the copy was made from. Throws BackupManifestError,
    // DatabaseError or FileSystemError.
    [[nodiscard]] QString smsDatabaseURL();

    // A private copy of another SQLite file of the snapshot, made and kept fresh like sms.db's (its
    // log folded in); nothing when the manifest does not list the file or it is not stored.
    // Throws DatabaseError or FileSystemError.
    [[nodiscard]] std::optional<QString> privateDatabaseCopy(const QString &domain,
                                                             const QString &relativePath);

    // The stored file for a device-side path (a leading "~/" is dropped), whatever its domain;
    // nothing when the manifest does not list it or is not open. Throws DatabaseError.
    [[nodiscard]] std::optional<QString> fileURLForRelativePath(const QString &path);

    [[nodiscard]] QString backupRoot() const { return m_backupRoot; }

private:
    [[nodiscard]] std::optional<ManifestFile> findFile(const QString &sql, const std::vector<QString> &args);
    [[nodiscard]] QString storedFilePath(const QString &fileID) const;

    QString m_backupRoot;
    QMutex m_queue; // one statement at a time on the connection
    std::unique_ptr<SqliteDatabase> m_db;
    std::optional<QString> m_decryptedManifestPath; // never set while encrypted backups are refused
};

} // namespace quorlin
