/*
 * Tests the service that opens a backup snapshot's Manifest.db, finds its Messages database and
 * other stored files, and copies that database into a per-user cache. Each test builds a snapshot
 * with SnapshotBuilder in a fresh temporary folder, and init points XDG_CACHE_HOME at a second
 * temporary folder so that cache copies stay inside the test. The tests call openManifest before
 * smsDatabasePath or filePathForRelativePath; before that call, smsDatabasePath throws
 * smsDbNotFound and lookups return nullopt. They cover error kinds and texts, when the cached copy
 * is refreshed, folding the log into the copy, removal of orphaned copies, and the rule that
 * reading changes no byte or date inside the snapshot.
 */
#include "backup/backupmanifestservice.h"
#include "backup/smsdatabasecache.h"
#include "common/logcapture.h"
#include "common/manifesterror.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"
#include "support/sqlitedatabase.h"
#include "support/supportfolders.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <unistd.h>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

// File ID under which the builder stores the Messages database; the stored file is reached through
// storedFilePath(smsID), and the cache copy's name is derived from it together with the snapshot
// folder.
const QString smsID = QStringLiteral("3d0d7e5fb2ce288813306e4d4636395e047a3d28");
// Relative path of the picture that makeLookupSnapshot lists under MediaDomain; lookups use it
// with and without a leading "~/".
const QString storedPhotoPath = QStringLiteral("Library/SMS/Attachments/ab/11/A1/IMG_0001.jpeg");

using quorlin::testing::readFile;

// On failure QVERIFY and QCOMPARE return from this helper only, so the calling test records the
// failure but keeps running. Truncate makes shorter content fully replace a longer file, as when a
// Manifest.db is overwritten with 16 bytes.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Pins a file's modification date so that cache comparisons see a known stamp. The file is opened
// read-only because QFileDevice::setFileTime works on an open file.
void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// Opened read-only so that counting never writes to the copy; returns -1 when the query yields no
// row.
qint64 messageCount(const QString &databasePath)
{
    SqliteDatabase db(databasePath, SqliteDatabase::Mode::readOnly);
    auto statement = db.prepare(QStringLiteral("SELECT COUNT(*) AS n FROM message"));
    return statement.next() ? statement.requiredInt("n") : -1;
}

// A small snapshot: one chat with `messages` messages and one stored picture.
SnapshotBuilder makeLookupSnapshot(const QString &folder, int messages = 2)
{
    SnapshotBuilder snapshot(folder);
    // One handle that is also the chat's only member; the messages get GUIDs M0, M1, … and texts
    // "message 0", "message 1", ….
    const qint64 handle = snapshot.sms().addHandle(QStringLiteral("+15551230001"));
    const qint64 chat = snapshot.sms().addChat(
        {QStringLiteral("iMessage;-;+15551230001"), QStringLiteral("+15551230001"), {}, {}, {}, {handle}});
    for (int i = 0; i < messages; ++i) {
        MessageRow row;
        row.guid = QStringLiteral("M%1").arg(i);
        row.text = QStringLiteral("message %1").arg(i);
        row.handleId = handle;
        row.chatIds = {chat};
        snapshot.sms().addMessage(row);
    }
    // The content "jpeg bytes" is what filePathForRelativePath's result is later read back and
    // compared against.
    snapshot.addFile(QStringLiteral("MediaDomain"), storedPhotoPath, "jpeg bytes");
    // Returned unwritten, so callers can change settings such as encryption or the log before
    // calling write().
    return snapshot;
}

// The defaulted == compares both members, so either a new content hash or a new date fails the
// untouched-backup check.
struct FileState {
    QByteArray hash;
    QDateTime modified;
    bool operator==(const FileState &other) const = default;
};

// Every file below folder with its content hash and modification date.
std::map<QString, FileState> folderFileStates(const QString &folder)
{
    // Keys are full paths, and the ordered map makes before/after comparison a plain lookup per
    // path.
    std::map<QString, FileState> state;
    // Hidden and System are included so that side files such as dot-files are not skipped;
    // directories are listed too, so their modification dates are compared as well.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        state[path] = {QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256),
                       info.lastModified()};
    }
    return state;
}

} // namespace

// Each private slot is a test function; Qt runs init before every one of them.
class TestManifestLookup : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_cacheHome;
    // Holds the snapshot folders and scratch files; replaced in init together with the cache
    // folder.
    std::unique_ptr<QTemporaryDir> m_work;

    // Only names the folder; SnapshotBuilder::write creates it.
    QString snapshotFolder() const { return m_work->filePath(QStringLiteral("snapshot")); }

private slots:
    // Assigning new unique_ptrs deletes the previous test's temporary folders, and with them their
    // contents.
    void init()
    {
        // Each test gets its own cache folder so that copies never leak between tests.
        m_cacheHome = std::make_unique<QTemporaryDir>();
        m_work = std::make_unique<QTemporaryDir>();
        // Cache paths are resolved from this variable, so smsDatabaseCacheFolder ends up as <cache
        // home>/com.quorlin.mac/sms-db-cache, as smsDatabaseCopiedToTheCache checks.
        qputenv("XDG_CACHE_HOME", m_cacheHome->path().toUtf8());
    }

    // Each row pairs the text an error produces with the exact expected sentence. With a reason,
    // encryptionNotYetSupported drops its final period and appends ": " and the reason, giving
    // "...encrypted backup: Manifest.plist has no keybag."
    void errorDescriptions_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::newRow("manifestNotFound")
            << BackupManifestError::manifestNotFound("/b/snap/Manifest.db").description()
            << "Manifest.db not found at /b/snap/Manifest.db";
        QTest::newRow("databaseOpen")
            << BackupManifestError::databaseOpen(DatabaseError(26, "file is not a database")).description()
            << "Failed to open Manifest.db: file is not a database";
        QTest::newRow("smsDbNotFound")
            << BackupManifestError::smsDbNotFound().description()
            << "sms.db not found in this backup. Maybe Messages iCloud sync is enabled?";
        QTest::newRow("encryptionNotYetSupported")
            << BackupManifestError::encryptionNotYetSupported().description()
            << "Quorlin cannot read the keys of this encrypted backup.";
        QTest::newRow("encryptionNotYetSupported with a reason")
            << BackupManifestError::encryptionNotYetSupported("Manifest.plist has no keybag.").description()
            << "Quorlin cannot read the keys of this encrypted backup: Manifest.plist has no keybag.";
        QTest::newRow("wrongPassword")
            << BackupManifestError::wrongPassword().description() << "Incorrect backup password.";
    }
    void errorDescriptions()
    {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QCOMPARE(description, expected);
    }

    // Only a real boolean <true/> under IsEncrypted in a top-level dict counts as encrypted; a
    // string "true", an integer 1, an array, plain text, a cut-off binary plist, an empty file and
    // a missing file all give false rather than an error.
    void isBackupEncrypted_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("writeFile");
        QTest::addColumn<bool>("expected");
        const QByteArray xmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
        QTest::newRow("xml true") << xmlHead + "<dict><key>IsEncrypted</key><true/></dict></plist>" << true
                                  << true;
        QTest::newRow("xml false") << xmlHead + "<dict><key>IsEncrypted</key><false/></dict></plist>" << true
                                   << false;
        QTest::newRow("string value")
            << xmlHead + "<dict><key>IsEncrypted</key><string>true</string></dict></plist>" << true << false;
        QTest::newRow("integer value")
            << xmlHead + "<dict><key>IsEncrypted</key><integer>1</integer></dict></plist>" << true << false;
        QTest::newRow("key missing") << xmlHead +
                                            "<dict><key>Version</key><string>10.0</string></dict></plist>"
                                     << true << false;
        QTest::newRow("top level array") << xmlHead + "<array><true/></array></plist>" << true << false;
        QTest::newRow("not a plist") << QByteArray("IsEncrypted = true") << true << false;
        // A binary plist header with almost no body; the explicit length keeps exactly these 11
        // bytes.
        QTest::newRow("truncated binary") << QByteArray("bplist00\xd1\x01\x02", 11) << true << false;
        QTest::newRow("empty file") << QByteArray() << true << false;
        // The writeFile column is false here, so no Manifest.plist exists at all.
        QTest::newRow("missing file") << QByteArray() << false << false;
    }
    void isBackupEncrypted()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, writeFile);
        QFETCH(bool, expected);
        const QString path = m_work->filePath(QStringLiteral("Manifest.plist"));
        // The helper is called as ::writeFile because the fetched bool writeFile hides it inside
        // this method.
        if (writeFile)
            ::writeFile(path, content);
        QCOMPARE(quorlin::isBackupEncrypted(path), expected);
    }

    // The same folder is written twice, so the second check proves that the flag, not the file
    // format, decides the answer.
    void isBackupEncryptedReadsBinaryPlists()
    {
        SnapshotBuilder snapshot(snapshotFolder());
        snapshot.setEncrypted(true).setPlistFormat(SnapshotBuilder::PlistFormat::binary).write();
        QVERIFY(readFile(snapshot.folder() + "/Manifest.plist").startsWith("bplist00"));
        QVERIFY(quorlin::isBackupEncrypted(snapshot.folder() + "/Manifest.plist"));
        snapshot.setEncrypted(false).write();
        QVERIFY(!quorlin::isBackupEncrypted(snapshot.folder() + "/Manifest.plist"));
    }

    // A missing Manifest.db is reported as manifestNotFound even for an encrypted backup without a
    // password. Encrypted with no password gives wrongPassword, while any given password, even an
    // empty one, gives encryptionNotYetSupported.
    void openRefusals_data()
    {
        QTest::addColumn<bool>("withManifestDb");
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<std::optional<QString>>("password");
        QTest::addColumn<BackupManifestError::Kind>("expected");
        using Kind = BackupManifestError::Kind;
        QTest::newRow("no Manifest.db, encrypted")
            << false << true << std::optional<QString>() << Kind::manifestNotFound;
        QTest::newRow("no Manifest.db, plain")
            << false << false << std::optional<QString>("pw") << Kind::manifestNotFound;
        QTest::newRow("encrypted, no password")
            << true << true << std::optional<QString>() << Kind::wrongPassword;
        // The builder's plain mode writes four zero bytes as the keybag: no keys to read.
        QTest::newRow("encrypted, empty password")
            << true << true << std::optional<QString>("") << Kind::encryptionNotYetSupported;
        QTest::newRow("encrypted, password")
            << true << true << std::optional<QString>("secret") << Kind::encryptionNotYetSupported;
    }
    void openRefusals()
    {
        QFETCH(bool, withManifestDb);
        QFETCH(bool, encrypted);
        QFETCH(std::optional<QString>, password);
        QFETCH(BackupManifestError::Kind, expected);
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        // setWriteManifestDb(false) leaves Manifest.db out, so the manifestNotFound rows fail
        // before encryption is looked at.
        snapshot.setEncrypted(encrypted).setWriteManifestDb(withManifestDb).write();

        BackupManifestService service(snapshot.folder());
        try {
            service.openManifest(password);
            // Reached only if openManifest returned normally.
            QFAIL("openManifest accepted the backup");
        } catch (const BackupManifestError &error) {
            QCOMPARE(error.kind(), expected);
            // Only the manifestNotFound text is checked, and it must name the full path: the
            // snapshot folder joined with "/Manifest.db".
            if (expected == BackupManifestError::Kind::manifestNotFound)
                QCOMPARE(error.description(),
                         "Manifest.db not found at " + snapshot.folder() + "/Manifest.db");
        }
        // A refused open leaves the service unopened.
        QCOMPARE(manifestErrorOf([&] { (void)service.smsDatabasePath(); }),
                 std::optional(BackupManifestError::Kind::smsDbNotFound));
        // An unopened service answers lookups with nullopt instead of throwing.
        QCOMPARE(service.filePathForRelativePath(storedPhotoPath), std::nullopt);
    }

    void passwordIgnoredForPlainBackup()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        // The encryption setting is left empty rather than set to false; the open must still
        // succeed and the given password be ignored.
        snapshot.setEncrypted(std::nullopt).write();
        BackupManifestService service(snapshot.folder());
        service.openManifest(QStringLiteral("unused"));
        QCOMPARE(messageCount(service.smsDatabasePath()), 2);
    }

    // Four ways for Manifest.db to be unreadable: empty, text, the SQLite header alone, and a
    // zero-filled 4096-byte page. Each must fail inside openManifest as databaseOpen.
    void damagedManifestDb_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("this is not a database\n");
        // The explicit length 16 keeps the trailing NUL, which QByteArray would otherwise drop at
        // 15 bytes.
        QTest::newRow("header only, truncated") << QByteArray("SQLite format 3\0", 16);
        QTest::newRow("zeros") << QByteArray(4096, '\0');
    }
    void damagedManifestDb()
    {
        QFETCH(QByteArray, content);
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        snapshot.write();
        // Overwrites the index that write() produced, leaving the rest of the snapshot intact.
        writeFile(snapshot.folder() + "/Manifest.db", content);
        BackupManifestService service(snapshot.folder());
        try {
            service.openManifest();
            QFAIL("a damaged Manifest.db was opened");
        } catch (const BackupManifestError &error) {
            QCOMPARE(error.kind(), BackupManifestError::Kind::databaseOpen);
            QVERIFY2(error.description().startsWith("Failed to open Manifest.db: "),
                     qPrintable(error.description()));
            // The prefix must be followed by the underlying reason, as in "Failed to open
            // Manifest.db: file is not a database".
            QVERIFY(error.description().size() > QStringLiteral("Failed to open Manifest.db: ").size());
        }
    }

    void truncatedManifestDbNeverCrashes()
    {
        // A cut-off index may open (its first page is intact) but then fails when read.
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        // 200 extra rows make the index span several pages, so cutting it in half lands inside
        // table data.
        for (int i = 0; i < 200; ++i)
            snapshot.addFile("HomeDomain", QStringLiteral("Library/Notes/note-%1.txt").arg(i), "note");
        snapshot.write();
        const QByteArray whole = readFile(snapshot.folder() + "/Manifest.db");
        // Cuts range from inside the first page to one byte short of the whole file; each cut is
        // written over the same Manifest.db.
        for (const qsizetype size : {qsizetype(100), qsizetype(4096), whole.size() / 2, whole.size() - 1}) {
            writeFile(snapshot.folder() + "/Manifest.db", whole.left(size));
            BackupManifestService service(snapshot.folder());
            try {
                // Success is allowed; the test only requires that no crash happens and that any
                // thrown QuorlinError carries a non-empty description.
                service.openManifest();
                (void)service.smsDatabasePath();
                (void)service.filePathForRelativePath(storedPhotoPath);
            } catch (const QuorlinError &error) {
                QVERIFY(!error.description().isEmpty());
            }
        }
    }

    // An index that is a valid database but lacks the files table opens without error; each lookup
    // must then throw DatabaseError rather than report smsDbNotFound or nullopt.
    void missingFilesTableIsADatabaseError()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        snapshot.write();
        const QString manifest = snapshot.folder() + "/Manifest.db";
        QFile::remove(manifest);
        {
            SqliteDatabase db(manifest, SqliteDatabase::Mode::readWriteCreate);
            db.execute("CREATE TABLE Properties (key TEXT PRIMARY KEY, value BLOB)");
        }
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        QVERIFY_THROWS_EXCEPTION(DatabaseError, (void)service.smsDatabasePath());
        QVERIFY_THROWS_EXCEPTION(DatabaseError, (void)service.filePathForRelativePath(storedPhotoPath));
    }

    void smsDatabaseCopiedToTheCache()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder(), 3);
        snapshot.write();
        BackupManifestService service(snapshot.folder());
        // backupRoot returns the folder as it was given to the constructor.
        QCOMPARE(service.backupRoot(), snapshot.folder());
        service.openManifest();
        const QString copy = service.smsDatabasePath();
        QCOMPARE(QFileInfo(copy).path(), m_cacheHome->path() + "/com.quorlin.mac/sms-db-cache");
        // The copy's path is computed from the snapshot folder and the file ID, so callers can
        // predict it without a service.
        QCOMPARE(copy, smsDatabaseCopyPath(snapshot.folder(), smsID));
        QCOMPARE(messageCount(copy), 3);
        // The copy is the snapshot's own: the same folder through another spelling names it too,
        // another folder does not.
        QCOMPARE(smsDatabaseCopyPath(snapshot.folder() + "/./", smsID), copy);
        // A different folder with the same file ID yields a different copy path.
        QVERIFY(smsDatabaseCopyPath(m_work->filePath("other"), smsID) != copy);
    }

    // Rows where sms.db must not be found: no row, a row under another domain with the stored file
    // present, a row whose stored file is missing, and file IDs that are empty, one character
    // long, contain "..", or contain a slash. In the slash row the stored file sits where the ID
    // would resolve after "..", yet it must still be refused.
    void smsDbNotFound_data()
    {
        QTest::addColumn<QString>("listedID");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<bool>("storeFile");
        QTest::newRow("not listed") << QString() << QString() << false;
        QTest::newRow("listed under another domain") << smsID << "MediaDomain" << true;
        QTest::newRow("stored file missing") << smsID << "HomeDomain" << false;
        QTest::newRow("fileID climbs out") << "../../../../etc/passwd"
                                           << "HomeDomain" << false;
        QTest::newRow("fileID with a slash") << "3d/../3d0d7e5fb2ce288813306e4d4636395e047a3d28"
                                             << "HomeDomain" << true;
        QTest::newRow("fileID too short") << "3"
                                          << "HomeDomain" << false;
        QTest::newRow("fileID empty") << ""
                                      << "HomeDomain" << false;
    }
    void smsDbNotFound()
    {
        QFETCH(QString, listedID);
        QFETCH(QString, domain);
        QFETCH(bool, storeFile);
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        // Removes the builder's own sms.db row, so only the row added below, if any, can be found.
        snapshot.setIncludeSmsDatabase(false);
        // An empty domain means the "not listed" row, which adds nothing.
        if (!domain.isEmpty())
            snapshot.addManifestRow(listedID, domain, "Library/SMS/sms.db");
        snapshot.write();
        if (storeFile) {
            // Stored files sit under a folder named after the first two characters of their ID, so
            // the folder must exist before the write.
            QDir().mkpath(snapshot.folder() + "/3d");
            writeFile(snapshot.storedFilePath(smsID), "stored");
        }
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        QCOMPARE(manifestErrorOf([&] { (void)service.smsDatabasePath(); }),
                 std::optional(BackupManifestError::Kind::smsDbNotFound));
        // A failed lookup must leave no file in the cache; a cache folder that was never made also
        // lists as empty.
        QVERIFY(QDir(smsDatabaseCacheFolder()).entryList(QDir::Files).isEmpty());
    }

    void smsDatabaseURLBeforeOpen()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        snapshot.write();
        BackupManifestService service(snapshot.folder());
        // The snapshot does contain sms.db, so this error comes only from the missing openManifest
        // call.
        QCOMPARE(manifestErrorOf([&] { (void)service.smsDatabasePath(); }),
                 std::optional(BackupManifestError::Kind::smsDbNotFound));
    }

    // Each row changes the stored sms.db differently: date one hour later, date one day earlier,
    // or same date with 4096 bytes appended.
    void cacheIsReusedUntilTheBackupChanges_data()
    {
        QTest::addColumn<int>("sourceOffset"); // seconds the stored file's date moves
        QTest::addColumn<QByteArray>("extra"); // bytes appended to the stored file
        QTest::newRow("written again later") << 3600 << QByteArray();
        QTest::newRow("an older file put back") << -86400 << QByteArray();
        QTest::newRow("same date, other size") << 0 << QByteArray(4096, '\0');
    }
    void cacheIsReusedUntilTheBackupChanges()
    {
        QFETCH(int, sourceOffset);
        QFETCH(QByteArray, extra);
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        snapshot.write();
        const QString source = snapshot.storedFilePath(smsID);
        // Two hours in the past, so every offset gives a date that differs from the pinned one.
        const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-7200);
        // Pinned before the first copy, so the copy's record holds this exact date.
        setModified(source, then);
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        const QString copy = service.smsDatabasePath();

        // Mark the copy: an unchanged backup must hand back this very file.
        writeFile(copy, "marked copy");
        // The source is unchanged, so the marked file is returned as it is instead of being copied
        // again.
        QCOMPARE(service.smsDatabasePath(), copy);
        QCOMPARE(readFile(copy), QByteArray("marked copy"));

        // Any change of the stored file's size or date replaces it, newer or not.
        if (!extra.isEmpty()) {
            QFile file(source);
            QVERIFY(file.open(QIODevice::Append));
            file.write(extra);
        }
        // For the size row the offset is 0: this resets the date that the append changed, leaving
        // size as the only difference.
        setModified(source, then.addSecs(sourceOffset));
        QCOMPARE(service.smsDatabasePath(), copy);
        QCOMPARE(messageCount(copy), 2);
        // The refreshed copy has the source's bytes again; with no log in this snapshot, nothing
        // is folded in.
        QCOMPARE(readFile(copy), readFile(source));
    }

    void cacheNeedsRefresh_data()
    {
        QTest::addColumn<bool>("copyExists");
        QTest::addColumn<bool>("recordExists");
        QTest::addColumn<int>("change"); // 0 none, 1 size, 2 date, 3 log size, 4 snapshot, 5 no log
        QTest::addColumn<bool>("expected");
        QTest::newRow("unchanged") << true << true << 0 << false;
        QTest::newRow("no copy") << false << true << 0 << true;
        QTest::newRow("no record") << true << false << 0 << true;
        QTest::newRow("other size") << true << true << 1 << true;
        QTest::newRow("other date") << true << true << 2 << true;
        QTest::newRow("other log size") << true << true << 3 << true;
        QTest::newRow("other snapshot") << true << true << 4 << true;
        QTest::newRow("log gone") << true << true << 5 << true;
    }
    // Sets up a copy, confirms it counts as current, then changes exactly one thing and checks
    // whether a refresh is called for.
    void cacheNeedsRefresh()
    {
        QFETCH(bool, copyExists);
        QFETCH(bool, recordExists);
        QFETCH(int, change);
        QFETCH(bool, expected);
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder(), 5);
        // Adds a stored log for sms.db, so the source record carries a log size and hasWal.
        snapshot.setSmsWal(3).write();
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        const QString copy = service.smsDatabasePath();
        // The log is stored under its own file ID, derived from HomeDomain and the "-wal" path.
        const QString walSource = snapshot.storedFilePath(fileIDFor("HomeDomain", "Library/SMS/sms.db-wal"));
        // Builds the record of the current source (snapshot, size, date in milliseconds, log size
        // and log presence) that cacheNeedsRefresh compares with what was saved beside the copy.
        auto current =
            smsCopySource(snapshot.folder(), smsID, snapshot.storedFilePath(smsID), std::optional(walSource));
        QVERIFY(current.has_value());
        // Directly after a copy, the saved record and the current one match.
        QVERIFY(!quorlin::cacheNeedsRefresh(copy, *current));
        if (!copyExists)
            QFile::remove(copy);
        // The ".source" file beside the copy holds the saved record; without it the copy cannot be
        // trusted.
        if (!recordExists)
            QFile::remove(copy + ".source");
        switch (change) {
        case 1:
            current->size += 1;
            break;
        case 2:
            // One second earlier, so an older date forces a refresh just as a newer one does.
            current->modifiedMSecs -= 1000;
            break;
        case 3:
            current->walSize += 1;
            break;
        case 4:
            // Another snapshot name with the same file must not reuse this copy.
            current->snapshot += "-other";
            break;
        case 5:
            current->hasWal = false;
            break;
        default:
            break;
        }
        QCOMPARE(quorlin::cacheNeedsRefresh(copy, *current), expected);
    }

    void copyFailureIsAFileSystemError()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        snapshot.write();
        // A plain file where the cache folder should be: the folder cannot be made, so the copy fails.
        QDir().mkpath(cacheFolder());
        // A plain file in place of the sms-db-cache folder, whose parent was just created.
        writeFile(smsDatabaseCacheFolder(), "in the way");
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        try {
            (void)service.smsDatabasePath();
            QFAIL("the copy was reported as made");
        } catch (const FileSystemError &error) {
            QVERIFY(!error.description().isEmpty());
        }
        // The failed copy neither removed nor overwrote the file that was in the way.
        QCOMPARE(readFile(smsDatabaseCacheFolder()), QByteArray("in the way"));
    }

    void newestMessagesInTheWal()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder(), 5);
        snapshot.setSmsWal(3).write();
        // Confirms the log was really stored, so the count below depends on folding it in.
        const QString walID = fileIDFor("HomeDomain", "Library/SMS/sms.db-wal");
        QVERIFY(QFile::exists(snapshot.storedFilePath(walID)));
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        const QString copy = service.smsDatabasePath();
        // The log is folded into the copy, which stands alone.
        QVERIFY(!QFile::exists(copy + "-wal"));
        // All five messages are visible through the copy alone.
        QCOMPARE(messageCount(copy), 5);
        // Exactly two files remain in the cache, the copy and its ".source" record; Hidden is
        // included so a leftover dot-file would also be counted.
        QCOMPARE(QDir(smsDatabaseCacheFolder()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }

    void newerWalRefreshesTheCopy()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder(), 3);
        snapshot.write();
        const QDateTime then = QDateTime::currentDateTimeUtc().addSecs(-7200);
        // Pins sms.db's date so that the later rewrite can restore it.
        setModified(snapshot.storedFilePath(smsID), then);
        BackupManifestService first(snapshot.folder());
        first.openManifest();
        const QString copy = first.smsDatabasePath();
        QCOMPARE(messageCount(copy), 3);

        // An incremental backup adds only the log, with newer rows: the copy must follow it.
        SnapshotBuilder again = makeLookupSnapshot(snapshotFolder(), 5);
        again.setSmsWal(3).write();
        // sms.db gets its old date back, so the refresh below can only be triggered by the log
        // that appeared.
        setModified(snapshot.storedFilePath(smsID), then);
        BackupManifestService second(snapshot.folder());
        second.openManifest();
        // The refreshed copy keeps its path; only its content follows the new log.
        QCOMPARE(second.smsDatabasePath(), copy);
        QCOMPARE(messageCount(copy), 5);
    }

    void staleSideFilesRemovedOnRefresh()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder(), 2);
        snapshot.write();
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        // The path is known before any copy exists, so stale files can be planted there.
        const QString copy = smsDatabaseCopyPath(snapshot.folder(), smsID);
        QDir().mkpath(smsDatabaseCacheFolder());
        writeFile(copy, "old copy");
        // A stale log beside the copy would otherwise be read by SQLite together with the new
        // copy.
        writeFile(copy + "-wal", "stale log");
        // There is no ".source" record, so the planted copy counts as stale and is replaced.
        QCOMPARE(service.smsDatabasePath(), copy);
        QVERIFY(!QFile::exists(copy + "-wal"));
        QCOMPARE(messageCount(copy), 2);
    }

    void readerOfTheOldCopyUndisturbed()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder(), 2);
        snapshot.write();
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        const QString copy = service.smsDatabasePath();
        SqliteDatabase reader(copy, SqliteDatabase::Mode::readOnly);
        // An open read transaction keeps this connection on the old copy's content.
        reader.execute("BEGIN");
        auto before = reader.prepare("SELECT COUNT(*) AS n FROM message");
        QVERIFY(before.next());
        QCOMPARE(before.requiredInt("n"), 2);

        SnapshotBuilder again = makeLookupSnapshot(snapshotFolder(), 6);
        again.write();
        // The rebuilt snapshot has six messages, so this call refreshes the copy at the same path.
        QCOMPARE(service.smsDatabasePath(), copy);
        QCOMPARE(messageCount(copy), 6);
        auto during = reader.prepare("SELECT COUNT(*) AS n FROM message");
        QVERIFY(during.next());
        // The reader inside its transaction still sees two messages, so the refresh must not
        // disturb an open reader of the old copy.
        QCOMPARE(during.requiredInt("n"), 2);
    }

    void snapshotsKeepTheirOwnCopies()
    {
        // Three snapshots whose Messages databases differ; the middle one's file is the oldest on
        // disk, older than every copy. Read newest, oldest, middle and newest again.
        const QDateTime now = QDateTime::currentDateTimeUtc();
        // Pairs of message count and the date given to that snapshot's stored sms.db.
        const QList<std::pair<int, QDateTime>> shapes = {
            {2, now.addDays(-30)}, {4, now.addDays(-400)}, {6, now.addSecs(-60)}};
        QStringList folders;
        for (const auto &[messages, date] : shapes) {
            SnapshotBuilder snapshot =
                makeLookupSnapshot(m_work->filePath(QString::number(messages)), messages);
            snapshot.write();
            setModified(snapshot.storedFilePath(smsID), date);
            folders.append(snapshot.folder());
        }
        QSet<QString> copies;
        for (const int index : {2, 0, 1, 2, 0}) {
            BackupManifestService service(folders.at(index));
            service.openManifest();
            const QString copy = service.smsDatabasePath();
            copies.insert(copy);
            QCOMPARE(messageCount(copy), shapes.at(index).first);
        }
        // Five reads over three folders produce exactly three copies, and each read returns its
        // own snapshot's count, so no snapshot is served another's copy whatever its file date.
        QCOMPARE(copies.size(), 3);
    }

    void copiesOfVanishedSnapshotsAreRemoved()
    {
        SnapshotBuilder kept = makeLookupSnapshot(m_work->filePath("kept"));
        kept.write();
        SnapshotBuilder gone = makeLookupSnapshot(m_work->filePath("gone"));
        gone.write();
        QStringList copies;
        for (const QString &folder : {kept.folder(), gone.folder()}) {
            BackupManifestService service(folder);
            service.openManifest();
            copies.append(service.smsDatabasePath());
        }
        // A copy named after the stored file alone, as all snapshots once shared.
        writeFile(smsDatabaseCacheFolder() + "/" + smsID + ".db", "shared");
        // A file that is neither a copy nor a record; cleanup must leave it.
        writeFile(smsDatabaseCacheFolder() + "/unrelated.txt", "left alone");

        QVERIFY(QDir(gone.folder()).removeRecursively());
        // Removes the copy and record of the deleted snapshot and the shared <ID>.db copy, and
        // keeps the surviving snapshot's files and the unrelated file.
        removeOrphanedSmsDatabaseCopies();
        QVERIFY(QFile::exists(copies.at(0)));
        QVERIFY(QFile::exists(copies.at(0) + ".source"));
        QVERIFY(!QFile::exists(copies.at(1)));
        QVERIFY(!QFile::exists(copies.at(1) + ".source"));
        QVERIFY(!QFile::exists(smsDatabaseCacheFolder() + "/" + smsID + ".db"));
        QVERIFY(QFile::exists(smsDatabaseCacheFolder() + "/unrelated.txt"));

        // Removes one snapshot's copy and record by its canonical folder path, even while that
        // folder still exists.
        removeSmsDatabaseCopies(canonicalSnapshotPath(kept.folder()));
        QVERIFY(!QFile::exists(copies.at(0)));
        QVERIFY(!QFile::exists(copies.at(0) + ".source"));
    }

    // Only a leading "~/" is stripped before lookup; "~" with no slash, an unlisted path and an
    // empty path find nothing.
    void filePathForRelativePath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("found");
        QTest::newRow("plain path") << storedPhotoPath << true;
        QTest::newRow("tilde slash") << "~/" + storedPhotoPath << true;
        QTest::newRow("tilde without slash") << "~" + storedPhotoPath << false;
        QTest::newRow("unlisted") << "Library/SMS/Attachments/zz/none.jpeg" << false;
        QTest::newRow("empty") << QString() << false;
    }
    void filePathForRelativePath()
    {
        QFETCH(QString, path);
        QFETCH(bool, found);
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        snapshot.write();
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        const std::optional<QString> url = service.filePathForRelativePath(path);
        QCOMPARE(url.has_value(), found);
        if (found) {
            const QString id = fileIDFor("MediaDomain", storedPhotoPath);
            // Stored files sit at <snapshot>/<first two ID characters>/<ID>, e.g. ID "ab12cd"
            // gives <snapshot>/ab/ab12cd.
            QCOMPARE(*url, snapshot.folder() + "/" + id.left(2) + "/" + id);
            QCOMPARE(readFile(*url), QByteArray("jpeg bytes"));
        }
    }

    // Rows are inserted with chosen file IDs. A listed ID is found even when no stored file
    // exists, and upper case is accepted, but "..", an absolute path or a single character is
    // refused.
    void filePathEdgeRows_data()
    {
        QTest::addColumn<QString>("fileID");
        QTest::addColumn<bool>("found");
        QTest::newRow("listed, stored file missing") << "ab12cd" << true;
        QTest::newRow("upper-case hex") << "AB12CD" << true;
        QTest::newRow("path traversal") << "../../outside" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("one digit") << "a" << false;
    }
    void filePathEdgeRows()
    {
        QFETCH(QString, fileID);
        QFETCH(bool, found);
        SnapshotBuilder snapshot(snapshotFolder());
        // The trailing argument is left empty; the row names say no stored file is written for
        // these IDs.
        snapshot.addManifestRow(fileID, "CameraRollDomain", "Media/DCIM/100APPLE/IMG_0002.HEIC",
                                std::nullopt);
        snapshot.write();
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        const std::optional<QString> url =
            service.filePathForRelativePath("~/Media/DCIM/100APPLE/IMG_0002.HEIC");
        QCOMPARE(url.has_value(), found);
        if (found)
            QCOMPARE(*url, snapshot.folder() + "/" + fileID.left(2) + "/" + fileID);
    }

    void lookupMissIsLogged()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        snapshot.write();
        BackupManifestService service(snapshot.folder());
        // Turns on debug output for the category under which lookup misses are logged.
        QLoggingCategory::setFilterRules(QStringLiteral("com.quorlin.mac.sms.debug=true"));

        // The logger writes to standard error when no journal is reachable; catch that stream.
        if (QFileInfo::exists("/run/systemd/journal/socket"))
            QSKIP("log lines go to the journal here");
        LogCapture capture;
        const auto before =
            service.filePathForRelativePath("~/Library/SMS/missing.jpeg"); // not opened: no line
        service.openManifest();
        const auto miss = service.filePathForRelativePath("~/Library/SMS/missing.jpeg");
        const QByteArray logged = capture.finish();
        // Filter rules are reset before any assertion, so a failing comparison cannot leave debug
        // logging on for later tests.
        QLoggingCategory::setFilterRules(QString());

        QCOMPARE(before, std::nullopt);
        QCOMPARE(miss, std::nullopt);
        const QString text = QString::fromUtf8(logged);
        QCOMPARE(text.count("Manifest lookup miss"), 1);
        // The logged path has its "~/" prefix removed.
        QVERIFY2(text.contains("Manifest lookup miss: 'Library/SMS/missing.jpeg'"), qPrintable(text));
    }

    void readingLeavesTheBackupUntouched_data()
    {
        QTest::addColumn<bool>("walManifest");
        QTest::newRow("rollback-journal index") << false;
        QTest::newRow("WAL-mode index") << true;
    }
    // Fingerprints every file in the snapshot, uses the service, and checks that the same files
    // exist afterwards with unchanged content and dates.
    void readingLeavesTheBackupUntouched()
    {
        QFETCH(bool, walManifest);
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder(), 4);
        snapshot.setSmsWal(2).write();
        if (walManifest) {
            // Switches the index to WAL mode; once closed, SQLite folds the log back, as the next
            // check confirms.
            SqliteDatabase db(snapshot.folder() + "/Manifest.db", SqliteDatabase::Mode::readWrite);
            db.execute("PRAGMA journal_mode=WAL");
        }
        QVERIFY(!QFile::exists(snapshot.folder() + "/Manifest.db-wal"));
        const auto before = folderFileStates(snapshot.folder());
        {
            // The block destroys the service before the second fingerprint, so nothing can still
            // be open when the files are compared.
            BackupManifestService service(snapshot.folder());
            service.openManifest();
            const QString copy = service.smsDatabasePath();
            QCOMPARE(messageCount(copy), 4);
            QVERIFY(service.filePathForRelativePath("~/" + storedPhotoPath).has_value());
            QVERIFY(!service.filePathForRelativePath("Library/none").has_value());
            QCOMPARE(service.smsDatabasePath(), copy);
        }
        const auto after = folderFileStates(snapshot.folder());
        // An equal count means reading left no new file such as a log or shared-memory file beside
        // the index.
        QCOMPARE(after.size(), before.size());
        for (const auto &[path, state] : before) {
            const auto found = after.find(path);
            QVERIFY2(found != after.end(), qPrintable(path + " disappeared"));
            QVERIFY2(found->second == state, qPrintable(path + " changed"));
        }
    }

    void reopeningReplacesTheConnection()
    {
        SnapshotBuilder snapshot = makeLookupSnapshot(snapshotFolder());
        snapshot.write();
        BackupManifestService service(snapshot.folder());
        service.openManifest();
        // Opening twice on the same service must still leave it able to answer lookups.
        service.openManifest();
        QVERIFY(service.filePathForRelativePath(storedPhotoPath).has_value());
    }
};

// Runs the test class without a GUI application; the moc include below is needed because Q_OBJECT
// is declared in this .cpp file.
QUORLIN_TEST_GUILESS_MAIN(TestManifestLookup)
#include "tst_manifestlookup.moc"
