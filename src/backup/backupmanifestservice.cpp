/*
 * Opens a backup's Manifest.db and resolves files named by domain and relative path to paths on
 * disk, or to private decrypted copies when the backup is encrypted. openManifest must run first:
 * until it does, every lookup returns nothing. Its class keys, held in m_keys, switch the lookups
 * to also fetch each row's file archive. storedFile then unwraps each file's key from that
 * archive, and the copy helpers decrypt through decryptBackupFile. Prepared queries are cached per
 * SQL text in m_lookups and, with the database, are used under m_queue.
 */
#include "backup/backupmanifestservice.h"

#include "backup/backupclasskeys.h"
#include "backup/backupcryptoerror.h"
#include "backup/backupfilecipher.h"
#include "backup/backupkeybag.h"
#include "backup/backupkeyderivation.h"
#include "backup/backupkeystore.h"
#include "backup/backupunlock.h"
#include "backup/decryptedfiles.h"
#include "backup/mbfilerecord.h"
#include "backup/smsdatabasecache.h"
#include "support/logging.h"
#include "support/nondumpable.h"
#include "support/safefile.h"
#include "support/sqlitedatabase.h"

#include <sqlite3.h>

#include <openssl/crypto.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quorlin {

namespace {

const QString smsDomain = QStringLiteral("HomeDomain");
const QString smsRelativePath = QStringLiteral("Library/SMS/sms.db");

const QString byDomainAndPath = QStringLiteral("SELECT fileID, domain, relativePath, flags\nFROM Files\n"
                                               "WHERE domain = ? AND relativePath = ?\nLIMIT 1");
const QString byPath = QStringLiteral("SELECT fileID, domain, relativePath, flags\nFROM Files\n"
                                      "WHERE relativePath = ?\nLIMIT 1");
// An encrypted backup's rows also give the archive that holds each file's key.
const QString withFileColumn = QStringLiteral("SELECT fileID, domain, relativePath, flags, file\nFROM");
// byDomainAndPath and byPath both begin with exactly this text, so findFile's replace can swap in
// withFileColumn. Changing the start of either query would stop the file column from being
// fetched.
const QString withoutFileColumn = QStringLiteral("SELECT fileID, domain, relativePath, flags\nFROM");

// The name of a decrypted copy: the snapshot, the stored file and its size and modification time,
// so a changed snapshot never hands out a copy of what it held before.
QString decryptedCopyName(const QString &prefix, const QString &snapshotRoot, const QString &fileID,
                          const QString &storedPath)
{
    // The name changes whenever the stored file's size or modification time changes. The hash is
    // hex SHA-1, so every name is the prefix followed by 40 hex digits.
    const QFileInfo stored(storedPath);
    const QByteArray key = canonicalSnapshotPath(snapshotRoot).toUtf8() + '\n' + fileID.toUtf8() + '\n' +
                           QByteArray::number(stored.size()) + '\n' +
                           QByteArray::number(stored.lastModified().toMSecsSinceEpoch());
    return prefix + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
}

// A fileID names a file inside the backup folder, so only hexadecimal digits may reach a path:
// anything else ("..", "/", an empty text) could point outside it.
bool isUsableFileID(const QString &fileID)
{
    // At least two characters are needed because storedFilePath uses the first two as the
    // subfolder. Both letter cases pass.
    if (fileID.size() < 2)
        return false;
    for (const QChar c : fileID) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return false;
    }
    return true;
}

} // namespace

ManifestFile ManifestFile::fromRow(const SqliteStatement &row)
{
    // Missing text columns become empty strings, and the file archive is left unset for findFile
    // to fill in.
    return {row.optionalText("fileID").value_or(QString()), row.optionalText("domain").value_or(QString()),
            row.optionalText("relativePath").value_or(QString()), row.optionalInt("flags"), std::nullopt};
}

BackupManifestService::BackupManifestService(QString backupRoot, BackupKeyStore *keys)
    : m_backupRoot(std::move(backupRoot)), m_keyStore(keys)
{
}

BackupManifestService::~BackupManifestService()
{
    // The cached statements are released before the database they were prepared on.
    m_lookups.clear();
    m_db.reset();
}

void BackupManifestService::openManifest(std::optional<QString> password)
{
    const QString manifestPath = QDir::cleanPath(m_backupRoot + QStringLiteral("/Manifest.db"));
    if (!QFileInfo::exists(manifestPath))
        throw BackupManifestError::manifestNotFound(manifestPath);
    const QString manifestPlistPath = QDir::cleanPath(m_backupRoot + QStringLiteral("/Manifest.plist"));
    std::shared_ptr<const BackupClassKeys> keys;
    QString openedPath = manifestPath;
    // For an unencrypted backup, keys stays null and the plain Manifest.db is opened.
    if (isBackupEncrypted(manifestPlistPath)) {
        // Runs before the material is read, so a missing password with no stored keys fails as
        // wrongPassword.
        keys = unlock(password, manifestPlistPath);
        const std::optional<BackupEncryptionMaterial> material =
            readBackupEncryptionMaterial(manifestPlistPath);
        if (!material)
            throw BackupManifestError::encryptionNotYetSupported(
                QStringLiteral("Manifest.plist has no keybag."));
        try {
            // Before iOS 10.2 there is no manifest key: Manifest.db itself is stored in the clear.
            if (material->manifestKey)
                openedPath = decryptedManifest(manifestPath, material->manifestKey, *keys);
        } catch (const QuorlinError &error) {
            // A failure while decrypting the manifest is reported as a failure to open the
            // database.
            throw BackupManifestError::databaseOpen(error);
        }
    }

    std::unique_ptr<SqliteDatabase> db;
    try {
        // SQLite takes an empty file for an empty database; a backup index never is one.
        // Only a regular file: SQLite would block on a FIFO, and a link may point anywhere.
        struct stat status {};
        // lstat does not follow links, so a link to a regular file is refused here too.
        if (::lstat(QFile::encodeName(openedPath).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("Manifest.db is not a regular file"));
        const QFileInfo info(openedPath);
        if (info.isFile() && info.size() == 0)
            throw DatabaseError(SQLITE_NOTADB, QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB)));
        // Immutable: the backup's index is read without locks, journals or side files, so reading
        // cannot change a byte in the backup folder.
        db = std::make_unique<SqliteDatabase>(openedPath, SqliteDatabase::Mode::readOnlyImmutable);
    } catch (const DatabaseError &error) {
        throw BackupManifestError::databaseOpen(error);
    }
    // The new database replaces the old one only after it opened. Cached statements belong to the
    // old database and are dropped with it.
    const QMutexLocker lock(&m_queue);
    m_lookups.clear();
    m_db = std::move(db);
    m_keys = std::move(keys);
}

std::shared_ptr<const BackupClassKeys> BackupManifestService::unlock(const std::optional<QString> &password,
                                                                     const QString &manifestPlistPath)
{
    const QString snapshot = canonicalSnapshotPath(m_backupRoot);
    // Without a password, only keys already held for the same canonical snapshot can open it.
    if (!password) {
        if (std::shared_ptr<const BackupClassKeys> stored = m_keyStore ? m_keyStore->find(snapshot) : nullptr)
            return stored;
        throw BackupManifestError::wrongPassword();
    }
    const BackupKeybag keybag = readSnapshotKeybag(manifestPlistPath);
    keepSecretsOutOfDumps();
    QByteArray backupKey;
    try {
        QByteArray secret = password->toUtf8();
        // Derivation errors, such as refused round counts, are reported as keys that cannot be
        // read, not as a wrong password.
        backupKey = deriveBackupKey(secret, keybag);
        OPENSSL_cleanse(secret.data(), size_t(secret.size()));
    } catch (const BackupCryptoError &error) {
        throw BackupManifestError::encryptionNotYetSupported(error.description());
    }
    // The snapshot's keybag, the derived key and the store go to keepSnapshotKeys, which gives the
    // keys used for this backup.
    return keepSnapshotKeys(snapshot, keybag, backupKey, m_keyStore);
}

QString BackupManifestService::decryptedManifest(const QString &manifestPath,
                                                 const std::optional<QByteArray> &manifestKey,
                                                 const BackupClassKeys &keys) const
{
    // The caller calls this only when the manifest key is present.
    QByteArray key = keys.unwrapProtectedKey(*manifestKey);
    const QString copy =
        decryptedFilesFolder(QFileInfo(manifestPath).size()) + QLatin1Char('/') +
        decryptedCopyName(QStringLiteral("manifest-"), m_backupRoot, QString(), manifestPath) +
        QStringLiteral(".db");
    // A copy with the same name already holds this stored file, so it is reused without decrypting
    // again.
    if (!QFileInfo(copy).isFile())
        decryptBackupFile(key, m_backupRoot, manifestPath, copy, std::nullopt);
    OPENSSL_cleanse(key.data(), size_t(key.size()));
    // A manifest key that unwraps but does not fit (a tampered Manifest.plist) gives noise.
    QFile file(copy);
    // Checks the 16-byte SQLite header, including its trailing NUL. On a mismatch the copy is
    // removed, so the next open decrypts again instead of reusing noise.
    if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3\0", 16)) {
        file.close();
        QFile::remove(copy);
        throw BackupCryptoError(
            QStringLiteral("Manifest.db does not decrypt with the backup's manifest key."));
    }
    return copy;
}

QString BackupManifestService::smsDatabasePath()
{
    // Looks up sms.db in HomeDomain; when the backup has no such file, the method throws
    // smsDbNotFound.
    const std::optional<QString> copy = privateDatabaseCopy(smsDomain, smsRelativePath);
    if (!copy)
        throw BackupManifestError::smsDbNotFound();
    return *copy;
}

std::optional<QString> BackupManifestService::privateDatabaseCopy(const QString &domain,
                                                                  const QString &relativePath)
{
    const std::optional<ManifestFile> file = findFile(byDomainAndPath, {domain, relativePath});
    if (!file)
        return std::nullopt;
    const QString source = storedFilePath(file->fileID);
    if (!QFileInfo(source).isFile())
        return std::nullopt;

    // The phone keeps its databases in WAL mode; rows not yet checkpointed live only in the -wal
    // file, which the copy folds in.
    std::optional<QString> walSource;
    // The log is optional: a missing row or a missing stored file just leaves walSource empty.
    if (const auto wal = findFile(byDomainAndPath, {domain, relativePath + QStringLiteral("-wal")})) {
        const QString path = storedFilePath(wal->fileID);
        if (QFileInfo(path).isFile())
            walSource = path;
    }

    const std::optional<SmsCopySource> current = smsCopySource(m_backupRoot, file->fileID, source, walSource);
    // When smsCopySource gives nothing, there is no copy.
    if (!current)
        return std::nullopt;
    if (!m_keys)
        return provideSmsDatabaseCopy(*current, source, walSource);

    // An encrypted backup's database and log are decrypted on their way into a private copy.
    std::vector<StoredFile> stored{storedFile(*file)};
    if (walSource) {
        if (const auto wal = findFile(byDomainAndPath, {domain, relativePath + QStringLiteral("-wal")}))
            stored.push_back(storedFile(*wal));
    }
    const QString root = m_backupRoot;
    // The copier receives stored paths, so it matches them against the captured list. Any path
    // outside that list is refused.
    const StoredFileCopier decrypting = [root, stored](const QString &from, const QString &to) {
        for (const StoredFile &candidate : stored) {
            if (candidate.path == from) {
                decryptBackupFile(*candidate.key, root, candidate.path, to, candidate.plainSize);
                return;
            }
        }
        throw FileSystemError(QStringLiteral("Cannot copy %1: the backup holds no such file").arg(from));
    };
    // For example, a 10 MB database and a 2 MB log give 12 MB, so 24 MB of room is asked for.
    qint64 plainBytes = 0;
    for (const StoredFile &candidate : stored)
        plainBytes += candidate.plainSize;
    // Room for the copy and for the log folded into it while the copy is built.
    return provideSmsDatabaseCopy(*current, source, walSource, decrypting,
                                  decryptedFilesFolder(2 * plainBytes));
}

std::optional<QString> BackupManifestService::filePathForRelativePath(const QString &path)
{
    const std::optional<StoredFile> stored = storedFileForRelativePath(path);
    if (!stored)
        return std::nullopt;
    // Unencrypted files, and encrypted files whose stored file is missing, are returned as the
    // stored path.
    if (!stored->key || !QFileInfo(stored->path).isFile())
        return stored->path;
    const QString folder = decryptedFilesFolder(stored->plainSize) + QStringLiteral("/files");
    if (!makePrivateFolder(folder))
        throw FileSystemError(QStringLiteral("Quorlin could not create the private folder %1.").arg(folder));
    // The stored file name, which is the fileID, goes into the copy's name, so different files
    // never share a copy.
    const QString copy = folder + QLatin1Char('/') +
                         decryptedCopyName(QStringLiteral("file-"), m_backupRoot,
                                           QFileInfo(stored->path).fileName(), stored->path);
    if (!QFileInfo(copy).isFile())
        decryptBackupFile(*stored->key, m_backupRoot, stored->path, copy, stored->plainSize);
    return copy;
}

std::optional<StoredFile> BackupManifestService::storedFileForRelativePath(const QString &path)
{
    {
        const QMutexLocker lock(&m_queue);
        if (!m_db)
            return std::nullopt;
    }
    // A leading "~/" is stripped: "~/Library/X" is looked up as "Library/X".
    const QString relativePath = path.startsWith(QStringLiteral("~/")) ? path.mid(2) : path;
    if (const auto file = findFile(byPath, {relativePath}))
        return storedFile(*file);
    qCDebug(lcSms).noquote().nospace()
        << QStringLiteral("Manifest lookup miss: '") + relativePath + QLatin1Char('\'');
    return std::nullopt;
}

StoredFile BackupManifestService::storedFile(const ManifestFile &file) const
{
    // Without keys, the result has no key and a plain size of 0.
    StoredFile stored{storedFilePath(file.fileID), std::nullopt, 0};
    if (!m_keys)
        return stored;
    // An encrypted backup needs the row's file archive. When it is missing or does not parse, the
    // file cannot be decrypted, so this throws.
    const std::optional<MBFileRecord> record = file.file ? MBFileRecord::parse(*file.file) : std::nullopt;
    if (!record)
        throw BackupCryptoError(
            QStringLiteral("The backup records no encryption key for %1.").arg(file.relativePath));
    stored.key = m_keys->unwrapProtectedKey(record->encryptionKey);
    stored.plainSize = record->size;
    return stored;
}

std::optional<ManifestFile> BackupManifestService::findFile(const QString &sql,
                                                            const std::vector<QString> &args)
{
    const QMutexLocker lock(&m_queue);
    if (!m_db)
        return std::nullopt;
    // With keys, the text gains the file column, and the cache key is that final text, so each
    // form gets its own statement.
    const QString query = m_keys ? QString(sql).replace(withoutFileColumn, withFileColumn) : sql;
    auto found = m_lookups.find(query);
    if (found == m_lookups.end())
        found = m_lookups.emplace(query, m_db->prepare(query)).first;
    SqliteStatement &statement = found->second;
    // Resetting before binding lets the cached statement run again. Only the first row is read.
    statement.reset();
    std::vector<QVariant> values(args.begin(), args.end());
    statement.bindAll(values);
    if (!statement.next())
        return std::nullopt;
    ManifestFile file = ManifestFile::fromRow(statement);
    if (m_keys)
        file.file = statement.optionalBlob("file");
    // A row whose fileID holds anything but hex digits is treated as not found.
    if (!isUsableFileID(file.fileID))
        return std::nullopt;
    return file;
}

QString BackupManifestService::storedFilePath(const QString &fileID) const
{
    // For example, fileID "ab12cd" becomes <root>/ab/ab12cd.
    return QDir::cleanPath(m_backupRoot) + QLatin1Char('/') + fileID.left(2) + QLatin1Char('/') + fileID;
}

} // namespace quorlin
