#pragma once

#include "backup/backupmanifestencryption.h"
#include "backup/backupmanifesterror.h"
#include "support/sqlitedatabase.h"

#include <QMutex>
#include <QString>

#include <map>
#include <memory>
#include <optional>

namespace quorlin {

class BackupKeyStore;

// One row of a backup's Files table.
struct ManifestFile {
    QString fileID;
    QString domain;
    QString relativePath;
    std::optional<qint64> flags;
    std::optional<QByteArray> file; // the MBFile archive; read only from encrypted backups

    static ManifestFile fromRow(const SqliteStatement &row);
};

class BackupClassKeys;

// A stored file of the snapshot and, in an encrypted backup, its key and plain length.
struct StoredFile {
    QString path;
    std::optional<QByteArray> key;
    qint64 plainSize = 0;
};

// Finds files of one backup folder through its Manifest.db, which it only ever reads. Created for
// one load and used by one task at a time. An encrypted backup is read through a decrypted copy of
// its Manifest.db in decryptedFilesFolder(); what it hands out of such a backup is decrypted there
// too, never beside the backup.
class BackupManifestService {
public:
    // `keys`, when given, must outlive the service: it holds the keys of snapshots unlocked earlier
    // and takes those unlocked here.
    explicit BackupManifestService(QString backupRoot, BackupKeyStore *keys = nullptr);
    ~BackupManifestService();
    BackupManifestService(const BackupManifestService &) = delete;
    BackupManifestService &operator=(const BackupManifestService &) = delete;

    // Opens Manifest.db. An encrypted backup is unlocked with `password`, whose class keys are then
    // kept in the key store, if the service has one; without a password, the keys stored there by an
    // earlier unlock of the same snapshot are used. Throws BackupManifestError: wrongPassword for a wrong
    // password or none when nothing is stored, encryptionNotYetSupported for keys it cannot read.
    void openManifest(std::optional<QString> password = std::nullopt);

    // True once an encrypted backup's manifest is open.
    [[nodiscard]] bool isEncrypted() const { return m_keys != nullptr; }

    // This snapshot's private copy of sms.db in smsDatabaseCacheFolder(), made again whenever the
    // stored file or its log differs from what the copy was made from. Throws BackupManifestError,
    // DatabaseError or FileSystemError.
    [[nodiscard]] QString smsDatabasePath();

    // A private copy of another SQLite file of the snapshot, made and kept fresh like sms.db's (its
    // log folded in); nothing when the manifest does not list the file or it is not stored.
    // Throws DatabaseError or FileSystemError.
    [[nodiscard]] std::optional<QString> privateDatabaseCopy(const QString &domain,
                                                             const QString &relativePath);

    // The stored file for a device-side path (a leading "~/" is dropped), whatever its domain;
    // nothing when the manifest does not list it or is not open. In an encrypted backup, a decrypted
    // copy of it. Throws DatabaseError, and for an encrypted backup BackupCryptoError or
    // FileSystemError when the file cannot be decrypted.
    [[nodiscard]] std::optional<QString> filePathForRelativePath(const QString &path);

    // The stored file for a device-side path as it lies in the backup, with its key in an encrypted
    // one; nothing when the manifest does not list it or is not open. Throws DatabaseError, or
    // BackupCryptoError when an encrypted backup's file has no usable key.
    [[nodiscard]] std::optional<StoredFile> storedFileForRelativePath(const QString &path);

    [[nodiscard]] QString backupRoot() const { return m_backupRoot; }

private:
    [[nodiscard]] std::optional<ManifestFile> findFile(const QString &sql, const std::vector<QString> &args);
    [[nodiscard]] QString storedFilePath(const QString &fileID) const;
    [[nodiscard]] StoredFile storedFile(const ManifestFile &file) const;
    [[nodiscard]] std::shared_ptr<const BackupClassKeys> unlock(const std::optional<QString> &password,
                                                                const QString &manifestPlistPath);
    [[nodiscard]] QString decryptedManifest(const QString &manifestPath,
                                            const std::optional<QByteArray> &manifestKey,
                                            const BackupClassKeys &keys) const;

    QString m_backupRoot;
    BackupKeyStore *m_keyStore = nullptr;
    QMutex m_queue; // one statement at a time on the connection
    std::unique_ptr<SqliteDatabase> m_db;
    // Lookups prepared once per connection: a conversation's attachments ask thousands of times.
    // Declared after m_db so that they are finalized before it closes.
    std::map<QString, SqliteStatement> m_lookups;
    std::shared_ptr<const BackupClassKeys> m_keys; // set for an encrypted backup
};

} // namespace quorlin
