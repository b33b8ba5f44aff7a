#include "backup/backupmanifestservice.h"

#include "backup/smsdatabasecache.h"
#include "support/applogger.h"
#include "support/safefile.h"
#include "support/sqlitedatabase.h"

#include <sqlite3.h>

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

// A fileID names a file inside the backup folder, so only hexadecimal digits may reach a path:
// anything else ("..", "/", an empty text) could point outside it.
bool isUsableFileID(const QString &fileID)
{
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
    return {row.optionalText("fileID").value_or(QString()), row.optionalText("domain").value_or(QString()),
            row.optionalText("relativePath").value_or(QString()), row.optionalInt("flags")};
}

BackupManifestService::BackupManifestService(QString backupRoot) : m_backupRoot(std::move(backupRoot))
{
}

BackupManifestService::~BackupManifestService()
{
    m_db.reset();
    if (m_decryptedManifestPath)
        QFile::remove(*m_decryptedManifestPath);
}

void BackupManifestService::openManifest(std::optional<QString> password)
{
    const QString manifestPath = QDir::cleanPath(m_backupRoot + QStringLiteral("/Manifest.db"));
    if (!QFileInfo::exists(manifestPath))
        throw BackupManifestError::manifestNotFound(manifestPath);
    if (isBackupEncrypted(QDir::cleanPath(m_backupRoot + QStringLiteral("/Manifest.plist"))))
        throw password ? BackupManifestError::encryptionNotYetSupported()
                       : BackupManifestError::wrongPassword();

    std::unique_ptr<SqliteDatabase> db;
    try {
        // SQLite takes an empty file for an empty database; a backup index never is one.
        // Only a regular file: SQLite would block on a FIFO, and a link may point anywhere.
        struct stat status {};
        if (::lstat(QFile::encodeName(manifestPath).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            throw DatabaseError(SQLITE_CANTOPEN, QStringLiteral("Manifest.db is not a regular file"));
        const QFileInfo info(manifestPath);
        if (info.isFile() && info.size() == 0)
            throw DatabaseError(SQLITE_NOTADB, QString::fromUtf8(sqlite3_errstr(SQLITE_NOTADB)));
        // Immutable: the backup's index is read without locks, journals or side files, so reading
        // cannot change a byte in the backup folder.
        db = std::make_unique<SqliteDatabase>(manifestPath, SqliteDatabase::Mode::readOnlyImmutable);
    } catch (const DatabaseError &error) {
        throw BackupManifestError::databaseOpen(error);
    }
    const QMutexLocker lock(&m_queue);
    m_db = std::move(db);
}

QString BackupManifestService::smsDatabaseURL()
{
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
    if (const auto wal = findFile(byDomainAndPath, {domain, relativePath + QStringLiteral("-wal")})) {
        const QString path = storedFilePath(wal->fileID);
        if (QFileInfo(path).isFile())
            walSource = path;
    }

    const std::optional<SmsCopySource> current = smsCopySource(m_backupRoot, file->fileID, source, walSource);
    if (!current)
        return std::nullopt;
    return provideSmsDatabaseCopy(*current, source, walSource);
}

std::optional<QString> BackupManifestService::fileURLForRelativePath(const QString &path)
{
    {
        const QMutexLocker lock(&m_queue);
        if (!m_db)
            return std::nullopt;
    }
    const QString relativePath = path.startsWith(QStringLiteral("~/")) ? path.mid(2) : path;
    if (const auto file = findFile(byPath, {relativePath}))
        return storedFilePath(file->fileID);
    AppLogger::debug(QStringLiteral("Manifest lookup miss: '") + relativePath + QLatin1Char('\''),
                     AppLogger::sms());
    return std::nullopt;
}

std::optional<ManifestFile> BackupManifestService::findFile(const QString &sql,
                                                            const std::vector<QString> &args)
{
    const QMutexLocker lock(&m_queue);
    if (!m_db)
        return std::nullopt;
    SqliteStatement statement = m_db->prepare(sql);
    std::vector<QVariant> values(args.begin(), args.end());
    statement.bindAll(values);
    if (!statement.next())
        return std::nullopt;
    ManifestFile file = ManifestFile::fromRow(statement);
    if (!isUsableFileID(file.fileID))
        return std::nullopt;
    return file;
}

QString BackupManifestService::storedFilePath(const QString &fileID) const
{
    return QDir::cleanPath(m_backupRoot) + QLatin1Char('/') + fileID.left(2) + QLatin1Char('/') + fileID;
}

} // namespace quorlin
