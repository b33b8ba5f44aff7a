/*
 * Keeps private, self-contained copies of a snapshot's stored sms.db in a cache folder, one per
 * snapshot and stored file, each with a JSON record beside it naming the source it was made from.
 * provideSmsDatabaseCopy compares that record with a freshly taken SmsCopySource. Only on a
 * mismatch does it copy the database and log under a temporary name, fold the log in, rename the
 * result into place and write the record last. The record is removed first and written last, so an
 * interrupted change leaves a copy that the next call rebuilds. The removal functions find copies
 * through their records and also clear leftovers of interrupted builds.
 */
#include "backup/smsdatabasecache.h"

#include "support/logging.h"
#include "support/quorlinerror.h"
#include "support/safefile.h"
#include "support/sqlitedatabase.h"
#include "support/supportfolders.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <cstdio>

namespace quorlin {

namespace {

// Copies are named "sms-" plus a hash, with the record at the copy's path plus ".source"; the
// prefix separates them from the older unprefixed names that removeOrphanedSmsDatabaseCopies
// deletes.
const QString copyPrefix = QStringLiteral("sms-");
const QString recordSuffix = QStringLiteral(".source");
const QString partialMarker = QStringLiteral(".partial-");
// The empty suffix stands for the main file, so one loop over this list reaches a database and
// each of its SQLite side files.
const char *const sideSuffixes[] = {"", "-wal", "-shm", "-journal"};
const QString searchIndexSuffix = QStringLiteral("-search");
// One day: the age after which a leftover temporary file counts as abandoned.
constexpr qint64 stalePartialSecs = 24 * 60 * 60;

QString recordPathFor(const QString &copyPath)
{
    return copyPath + recordSuffix;
}

QJsonObject toJson(const SmsCopySource &source)
{
    // Numbers are written as decimal strings and read back with toLongLong; the log fields appear
    // only when there is a log.
    QJsonObject object{{QStringLiteral("snapshot"), source.snapshot},
                       {QStringLiteral("fileID"), source.fileID},
                       {QStringLiteral("size"), QString::number(source.size)},
                       {QStringLiteral("modified"), QString::number(source.modifiedMSecs)}};
    if (source.hasWal) {
        object.insert(QStringLiteral("walSize"), QString::number(source.walSize));
        object.insert(QStringLiteral("walModified"), QString::number(source.walModifiedMSecs));
    }
    return object;
}

std::optional<SmsCopySource> readRecord(const QString &recordPath)
{
    QFile file(recordPath);
    // A record is a few hundred bytes; anything large is not one of ours.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024)
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    SmsCopySource source;
    source.snapshot = object.value(QStringLiteral("snapshot")).toString();
    source.fileID = object.value(QStringLiteral("fileID")).toString();
    bool ok = false;
    // A missing or non-numeric "size" or "modified" gives an empty or unparsable string, so the
    // whole record is refused; a missing snapshot or fileID just reads as an empty string.
    source.size = object.value(QStringLiteral("size")).toString().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    source.modifiedMSecs = object.value(QStringLiteral("modified")).toString().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // The presence of "walSize" alone decides hasWal, and then "walModified" must parse too.
    source.hasWal = object.contains(QStringLiteral("walSize"));
    if (source.hasWal) {
        source.walSize = object.value(QStringLiteral("walSize")).toString().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
        source.walModifiedMSecs = object.value(QStringLiteral("walModified")).toString().toLongLong(&ok);
        if (!ok)
            return std::nullopt;
    }
    return source;
}

void writeRecord(const QString &recordPath, const SmsCopySource &source)
{
    QSaveFile file(recordPath);
    const QByteArray bytes = QJsonDocument(toJson(source)).toJson(QJsonDocument::Compact);
    // QSaveFile writes to a temporary file and commit() swaps it in, so a reader never sees half a
    // record; permissions are limited to the owner before any bytes go in.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit())
        throw FileSystemError(file.errorString());
}

void removeCopyFiles(const QString &copyPath)
{
    // The record goes first: a copy without a record is never taken for fresh.
    QFile::remove(recordPathFor(copyPath));
    // A missing file is not an error here: QFile::remove just returns false.
    for (const char *suffix : sideSuffixes)
        QFile::remove(copyPath + QLatin1String(suffix));
    for (const char *suffix : sideSuffixes)
        QFile::remove(smsSearchIndexPath(copyPath) + QLatin1String(suffix));
}

// Only a regular file, reached without following links: the stored file and its two-character
// folder are the parts of its path that lie inside the snapshot.
void copyFile(const QString &source, const QString &destination)
{
    // Two levels up from the stored file: for <snap>/ab/abcd, the first absolutePath gives
    // <snap>/ab and the second gives <snap>.
    const QString snapshot = QFileInfo(QFileInfo(source).absolutePath()).absolutePath();
    copySnapshotFile(snapshot, source, destination);
}

// Folds the log into the database and leaves it in rollback-journal mode, so the copy is one
// self-contained file that readers never need to write to.
void foldLog(const QString &path)
{
    // Switching a WAL database to DELETE journaling makes SQLite checkpoint the log into the main
    // file. This needs write access to the copy only, never to the stored file.
    SqliteDatabase db(path, SqliteDatabase::Mode::readWrite);
    db.execute(QStringLiteral("PRAGMA journal_mode = DELETE"));
}

// Builds the copy under a temporary name and renames it into place.
void makeCopy(const QString &copyPath, const QString &sourcePath, const std::optional<QString> &walPath,
              const StoredFileCopier &copier)
{
    // An empty copier falls back to the plain copy done by copyFile.
    const StoredFileCopier copy = copier ? copier : StoredFileCopier(copyFile);
    // The temporary name is the final one plus ".partial-" and 12 hex digits of a new UUID, so two
    // builds of the same copy do not collide and the orphan clean-up can recognise leftovers.
    const QString partial = copyPath + partialMarker + QUuid::createUuid().toString(QUuid::Id128).left(12);
    const auto discardPartial = [&partial] {
        for (const char *suffix : sideSuffixes)
            QFile::remove(partial + QLatin1String(suffix));
    };
    try {
        copy(sourcePath, partial);
        if (walPath)
            copy(*walPath, partial + QStringLiteral("-wal"));
        try {
            foldLog(partial);
        } catch (const DatabaseError &error) {
            // Without a log the raw copy is what the reader would have opened anyway: it reports
            // an unreadable database itself. With one, the log's messages would be lost silently.
            if (walPath)
                throw;
            qCDebug(lcSms).noquote().nospace()
                << QStringLiteral("Database copy left as stored: ") + error.description();
        }
        // Side files left by the fold, or by a failed fold, are dropped so that only the single
        // database file is renamed.
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(partial + QLatin1String(suffix));
        // rename() replaces the old copy in one step; a reader that has it open keeps reading it.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(copyPath).constData()) != 0)
            throw FileSystemError(
                QStringLiteral("Cannot move the private copy of a backup database into place: %1")
                    .arg(QDir::toNativeSeparators(copyPath)));
    } catch (...) {
        // Any failure, whether from the copier, the fold or the rename, removes the temporary
        // database and its side files before rethrowing.
        discardPartial();
        throw;
    }
}

} // namespace

std::optional<SmsCopySource> smsCopySource(const QString &snapshotRoot, const QString &fileID,
                                           const QString &sourcePath, const std::optional<QString> &walPath)
{
    const QFileInfo source(sourcePath);
    // A source that is not a file or has no readable modification time yields nothing; when
    // walPath is given, a missing or unreadable log does too.
    if (!source.isFile() || !source.lastModified().isValid())
        return std::nullopt;
    SmsCopySource record;
    record.snapshot = canonicalSnapshotPath(snapshotRoot);
    record.fileID = fileID;
    record.size = source.size();
    record.modifiedMSecs = source.lastModified().toMSecsSinceEpoch();
    if (walPath) {
        const QFileInfo wal(*walPath);
        if (!wal.isFile() || !wal.lastModified().isValid())
            return std::nullopt;
        record.hasWal = true;
        record.walSize = wal.size();
        record.walModifiedMSecs = wal.lastModified().toMSecsSinceEpoch();
    }
    return record;
}

QString canonicalSnapshotPath(const QString &snapshotRoot)
{
    const QString canonical = QFileInfo(snapshotRoot).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(snapshotRoot).absoluteFilePath()) : canonical;
}

QString smsDatabaseCopyPath(const QString &snapshotRoot, const QString &fileID, const QString &folder)
{
    // The key joins the canonical snapshot path and fileID with a newline, so the same fileID in
    // two snapshots hashes to two names; SHA-1 in hex gives 40 characters.
    const QByteArray key = canonicalSnapshotPath(snapshotRoot).toUtf8() + '\n' + fileID.toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex();
    return (folder.isEmpty() ? smsDatabaseCacheFolder() : folder) + QLatin1Char('/') + copyPrefix +
           QString::fromLatin1(hash) + QStringLiteral(".db");
}

bool cacheNeedsRefresh(const QString &copyPath, const SmsCopySource &current)
{
    if (!QFileInfo(copyPath).isFile())
        return true;
    const std::optional<SmsCopySource> recorded = readRecord(recordPathFor(copyPath));
    // The defaulted == compares all seven fields, so a change in the size or time of either file,
    // or a different snapshot or fileID, forces a rebuild.
    return !recorded || *recorded != current;
}

QString provideSmsDatabaseCopy(const SmsCopySource &current, const QString &sourcePath,
                               const std::optional<QString> &walPath, const StoredFileCopier &copier,
                               const QString &folder)
{
    const QString target = folder.isEmpty() ? smsDatabaseCacheFolder() : folder;
    QDir().mkpath(target); // a failure shows when the copy is written
    const QString copy = smsDatabaseCopyPath(current.snapshot, current.fileID, target);
    if (!cacheNeedsRefresh(copy, current))
        return copy;
    // makeCopy replaces the copy in one rename. The old record still names the old source, so if a
    // later step fails, the next call rebuilds again.
    makeCopy(copy, sourcePath, walPath, copier);
    // Side files of an older copy belong to another database now.
    for (const char *suffix : {"-wal", "-shm", "-journal"})
        QFile::remove(copy + QLatin1String(suffix));
    // Written only after the copy is in place, so a record never describes a copy that is not
    // there yet.
    writeRecord(recordPathFor(copy), current);
    return copy;
}

std::optional<SmsCopySource> recordedSmsCopySource(const QString &copyPath)
{
    return readRecord(recordPathFor(copyPath));
}

QByteArray smsCopySourceText(const SmsCopySource &source)
{
    return QJsonDocument(toJson(source)).toJson(QJsonDocument::Compact);
}

QString smsSearchIndexPath(const QString &copyPath)
{
    return copyPath + searchIndexSuffix;
}

QString partialSearchIndexPath(const QString &copyPath)
{
    // The name carries partialMarker, so removeOrphanedSmsDatabaseCopies deletes such a file once
    // it has been left over for more than a day.
    return smsSearchIndexPath(copyPath) + partialMarker + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

void removeSmsDatabaseCopies(const QString &canonicalSnapshot)
{
    const QDir folder(smsDatabaseCacheFolder());
    // Copies are found only through their records, so a copy whose record is missing or unreadable
    // is left alone. The snapshot is compared as an exact string, so the caller must pass the
    // canonical path.
    const QStringList records =
        folder.entryList({copyPrefix + QStringLiteral("*.db") + recordSuffix}, QDir::Files);
    for (const QString &name : records) {
        const std::optional<SmsCopySource> record = readRecord(folder.filePath(name));
        if (record && record->snapshot == canonicalSnapshot)
            removeCopyFiles(folder.filePath(name.chopped(recordSuffix.size())));
    }
}

void removeOrphanedSmsDatabaseCopies()
{
    const QDir folder(smsDatabaseCacheFolder());
    if (!folder.exists())
        return;
    // Copies named after the stored file alone were shared by every snapshot; none is valid.
    static const QRegularExpression sharedCopy(
        QStringLiteral("^[0-9a-f]{40}\\.db(-wal|-shm|-journal|\\.partial-.*)?$"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QStringList names = folder.entryList(QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        // Branch order matters: record names also start with the prefix, and partial names of
        // prefixed copies and search indexes contain the marker without ending in ".source", so
        // they fall through to the last branch.
        if (sharedCopy.match(name).hasMatch()) {
            QFile::remove(path);
        } else if (name.startsWith(copyPrefix) && name.endsWith(recordSuffix)) {
            const std::optional<SmsCopySource> record = readRecord(path);
            // An unreadable record is kept. A readable one whose snapshot is no longer a folder is
            // removed along with its copy, side files and search index.
            if (record && !QFileInfo(record->snapshot).isDir())
                removeCopyFiles(path.chopped(recordSuffix.size()));
        } else if (name.contains(partialMarker)) {
            // Left by an interrupted refresh; a running one finishes within moments.
            const QDateTime modified = QFileInfo(path).lastModified();
            // A file whose modification time cannot be read is kept; one modified 25 hours ago is
            // past the 86,400-second limit and is removed.
            if (modified.isValid() && modified.secsTo(now) > stalePartialSecs)
                QFile::remove(path);
        }
    }
}

} // namespace quorlin
