/*
 * Tests the backup catalogue. readSnapshot turns one snapshot folder into a BackupInfo from its
 * Info.plist, Manifest.plist and Manifest.db; listBackups walks Backups/<device>/<snapshot>;
 * allocatedSize sums disk usage; deleteBackup removes a snapshot. init gives each test a fresh
 * temporary root holding Backups and the cache folder, and cleanup deletes it. Snapshots come from
 * SnapshotBuilder, and files are then overwritten, removed, or replaced by folders or links to
 * produce damaged, partial and hostile layouts. The tests fix the defaults for missing metadata,
 * the removal of unheld ".working" leftovers, how links are treated, and that cached SMS database
 * copies go with their snapshots.
 */
#include "backup/backupcatalogue.h"
#include "backup/backupmanifestservice.h"
#include "backup/smsdatabasecache.h"
#include "backup/workingfolder.h"
#include "sample/snapshotbuilder.h"
#include "support/quorlinerror.h"
#include "common/scratchfiles.h"
#include "support/supportfolders.h"
#include "common/testregistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <plist/plist.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

// Used both as the device folder name and as the identifier written into Info.plist, so tests can
// tell which source a reported udid came from.
const QString udid = QStringLiteral("00008110-000A1B2C3D4E5F60");

using quorlin::testing::writeBytes;

// Takes ownership of root: both the XML buffer and the plist tree are freed here, so each call
// must pass a freshly created plist value.
QByteArray xmlPlist(plist_t root)
{
    char *xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(root, &xml, &length);
    QByteArray bytes(xml, int(length));
    free(xml);
    plist_free(root);
    return bytes;
}

using quorlin::testing::blocksOf;

// Returns the first entry with exactly this location, or nullopt, so tests do not depend on
// listing order.
std::optional<BackupInfo> findAt(const QList<BackupInfo> &backups, const QString &location)
{
    for (const BackupInfo &backup : backups) {
        if (backup.location == location)
            return backup;
    }
    return std::nullopt;
}

} // namespace

class TestBackupCatalogue : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void readsInfoPlistValues_data();
    void readsInfoPlistValues();
    void encryptionFromManifestPlist_data();
    void encryptionFromManifestPlist();
    void missingManifestDbIsDamaged();
    void missingDateAndIdentifierGetDefaults();
    void unreadableInfoPlistFallsBackToDamaged_data();
    void unreadableInfoPlistFallsBackToDamaged();
    void emptyFolderAndPlainFileAreNotBackups();
    void listsEveryDeviceAndSkipsHiddenItems();
    void removesWorkingLeftovers();
    void workingLeftoverLinkIsRemovedAsLink();
    void heldWorkingFolderIsLeftAlone();
    void unlistableFoldersContributeNothing();
    void allocatedSizeSkipsHiddenItemsAndLinks();
    void allocatedSizeOfMissingFolderIsZero();
    void listBackupsUsesSupportFolder();
    void deleteRemovesSnapshotButKeepsDeviceFolder();
    void deleteLinkRemovesOnlyTheLink();
    void smsCopiesFollowTheirSnapshots();

private:
    QString snapshotPath(const QString &device, const QString &name) const
    {
        return m_root->path() + QStringLiteral("/Backups/") + device + QLatin1Char('/') + name;
    }
    QString backups() const { return m_root->path() + QStringLiteral("/Backups"); }

    // Recreated in init and reset in cleanup, so every test starts from an empty Backups folder.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestBackupCatalogue::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QDir().mkpath(backups());
    // Points the cache into the per-test root, so cache files made during a test, such as SMS
    // database copies, are removed with it.
    qputenv("XDG_CACHE_HOME", m_root->filePath(QStringLiteral("cache")).toUtf8());
}

void TestBackupCatalogue::cleanup()
{
    m_root.reset();
}

void TestBackupCatalogue::readsInfoPlistValues_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("binary") << int(SnapshotBuilder::PlistFormat::binary);
    QTest::newRow("xml") << int(SnapshotBuilder::PlistFormat::xml);
}

// Runs once per plist format; both must give the same values.
void TestBackupCatalogue::readsInfoPlistValues()
{
    QFETCH(int, format);
    const QDateTime date(QDate(2024, 3, 2), QTime(15, 4, 5), Qt::UTC);
    SnapshotBuilder builder(snapshotPath(udid, QStringLiteral("2024-03-02_16-04-05")));
    builder.setPlistFormat(SnapshotBuilder::PlistFormat(format));
    builder.setDevice(
        {udid, QStringLiteral("Ada's iPhone"), QStringLiteral("iPhone15,3"), QStringLiteral("17.5"), date});
    builder.addFile(QStringLiteral("MediaDomain"), QStringLiteral("Library/SMS/Attachments/a.jpg"),
                    QByteArray(9000, 'x'));
    builder.write();

    const auto backup = readSnapshot(builder.folder(), BackupInfo::Source::finder);
    QVERIFY(backup);
    QCOMPARE(backup->udid, udid);
    QCOMPARE(backup->deviceName, QStringLiteral("Ada's iPhone"));
    QCOMPARE(backup->productType, QStringLiteral("iPhone15,3"));
    QCOMPARE(backup->iosVersion, QStringLiteral("17.5"));
    QCOMPARE(backup->backupDate, date);
    QCOMPARE(backup->isEncrypted, false);
    QCOMPARE(backup->isDamaged, false);
    QCOMPARE(backup->location, builder.folder());
    QCOMPARE(backup->source, BackupInfo::Source::finder);
    QCOMPARE(backup->sizeBytes, allocatedSize(builder.folder()));
    // The 9000-byte stored file is counted, so the size can be no smaller.
    QVERIFY(backup->sizeBytes >= 9000);
}

// Missing, keyless or unparsable Manifest.plist data must all give "not encrypted" and never mark
// the backup damaged.
void TestBackupCatalogue::encryptionFromManifestPlist_data()
{
    QTest::addColumn<int>("state"); // 0 false, 1 true, 2 key absent, 3 no file, 4 not a plist
    QTest::addColumn<bool>("expected");
    QTest::newRow("false") << 0 << false;
    QTest::newRow("true") << 1 << true;
    QTest::newRow("key absent") << 2 << false;
    QTest::newRow("no Manifest.plist") << 3 << false;
    QTest::newRow("garbage Manifest.plist") << 4 << false;
}

void TestBackupCatalogue::encryptionFromManifestPlist()
{
    QFETCH(int, state);
    QFETCH(bool, expected);
    SnapshotBuilder builder(snapshotPath(udid, QStringLiteral("2024-01-01_00-00-00")));
    // State 2 passes nullopt so the encryption key is left out; state 1 is the only case written
    // as true.
    builder.setEncrypted(state == 2 ? std::nullopt : std::optional<bool>(state == 1));
    builder.setWriteManifestPlist(state < 3);
    builder.write();
    // Overwrites the written Manifest.plist with a cut-off XML document.
    if (state == 4)
        writeBytes(builder.folder() + QStringLiteral("/Manifest.plist"), "<plist><dict><key>IsEnc");

    const auto backup = readSnapshot(builder.folder(), BackupInfo::Source::appManaged);
    QVERIFY(backup);
    QCOMPARE(backup->isEncrypted, expected);
    QCOMPARE(backup->isDamaged, false);
}

// Without Manifest.db the backup is damaged, yet every Info.plist value is still reported.
void TestBackupCatalogue::missingManifestDbIsDamaged()
{
    SnapshotBuilder builder(snapshotPath(udid, QStringLiteral("2024-01-01_00-00-00")));
    builder.setDevice({udid, QStringLiteral("Bob"), QStringLiteral("iPhone12,1"), QStringLiteral("16.0"),
                       QDateTime(QDate(2023, 1, 2), QTime(3, 4), Qt::UTC)});
    builder.setWriteManifestDb(false);
    builder.write();

    const auto backup = readSnapshot(builder.folder(), BackupInfo::Source::appManaged);
    QVERIFY(backup);
    QVERIFY(backup->isDamaged);
    QCOMPARE(backup->deviceName, QStringLiteral("Bob"));
    QCOMPARE(backup->productType, QStringLiteral("iPhone12,1"));
    QCOMPARE(backup->iosVersion, QStringLiteral("16.0"));
    QCOMPARE(backup->udid, udid);
    QCOMPARE(backup->backupDate, QDateTime(QDate(2023, 1, 2), QTime(3, 4), Qt::UTC));
}

// When Info.plist exists but holds no values, the udid falls back to the snapshot folder's name
// (not the device folder's), the device name to a fixed default, and the date to the time of
// listing.
void TestBackupCatalogue::missingDateAndIdentifierGetDefaults()
{
    SnapshotBuilder builder(snapshotPath(udid, QStringLiteral("2024-05-01_10-00-00")));
    builder.setDevice({QString(), QString(), QString(), QString(), std::nullopt});
    builder.write();

    const QDateTime before = QDateTime::currentDateTimeUtc();
    const QList<BackupInfo> listed = listBackups(backups());
    const QDateTime after = QDateTime::currentDateTimeUtc();
    QCOMPARE(listed.size(), 1);
    const BackupInfo &backup = listed.first();
    QCOMPARE(backup.udid, QStringLiteral("2024-05-01_10-00-00"));
    QCOMPARE(backup.deviceName, QStringLiteral("iPhone"));
    QCOMPARE(backup.productType, QStringLiteral("unknown"));
    QCOMPARE(backup.iosVersion, QStringLiteral("unknown"));
    QVERIFY(backup.backupDate >= before && backup.backupDate <= after);
    QCOMPARE(backup.isDamaged, false);
}

void TestBackupCatalogue::unreadableInfoPlistFallsBackToDamaged_data()
{
    // Each row replaces Info.plist with bytes or a folder it cannot be read from.
    QTest::addColumn<QByteArray>("infoBytes"); // empty: no Info.plist at all
    QTest::addColumn<bool>("infoIsFolder");
    QTest::newRow("missing") << QByteArray() << false;
    QTest::newRow("not a property list") << QByteArray("\x00\x01garbage bytes", 15) << false;
    QTest::newRow("truncated binary") << QByteArray("bplist00\xd1\x01\x02") << false;
    QTest::newRow("array at the top") << xmlPlist(plist_new_array()) << false;
    QTest::newRow("string at the top") << xmlPlist(plist_new_string("Device Name")) << false;
    QTest::newRow("a folder") << QByteArray() << true;
}

void TestBackupCatalogue::unreadableInfoPlistFallsBackToDamaged()
{
    QFETCH(QByteArray, infoBytes);
    QFETCH(bool, infoIsFolder);
    SnapshotBuilder builder(snapshotPath(udid, QStringLiteral("2024-02-03_04-05-06")));
    builder.setWriteInfoPlist(false);
    // Marking the snapshot encrypted makes the isEncrypted check below fail if the fallback ever
    // consults Manifest.plist.
    builder.setEncrypted(true); // the fallback never reads Manifest.plist
    builder.write();
    const QString info = builder.folder() + QStringLiteral("/Info.plist");
    if (!infoBytes.isEmpty())
        writeBytes(info, infoBytes);
    if (infoIsFolder)
        QVERIFY(QDir().mkpath(info));

    // One second of slack for the lower bound used when the file system reports no creation time.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const QList<BackupInfo> listed = listBackups(backups());
    QCOMPARE(listed.size(), 1);
    const BackupInfo &backup = listed.first();
    QVERIFY(backup.isDamaged);
    // Unlike a readable Info.plist missing its identifier, an unreadable one falls back to the
    // device folder's name.
    QCOMPARE(backup.udid, udid); // the device folder's name
    QCOMPARE(backup.deviceName, QStringLiteral("iPhone"));
    QCOMPARE(backup.productType, QStringLiteral("unknown"));
    QCOMPARE(backup.iosVersion, QStringLiteral("unknown"));
    QCOMPARE(backup.isEncrypted, false);
    QCOMPARE(backup.location, builder.folder());
    QCOMPARE(backup.source, BackupInfo::Source::appManaged);
    QCOMPARE(backup.sizeBytes, allocatedSize(builder.folder()));
    // Where creation time is available the fallback date must equal it in UTC; otherwise only the
    // lower bound is checked.
    const QDateTime created = QFileInfo(builder.folder()).birthTime();
    if (created.isValid())
        QCOMPARE(backup.backupDate, created.toUTC());
    else
        QVERIFY(backup.backupDate >= before);
}

// An empty folder, a plain file and a missing path each give no snapshot, and a listing over them
// is empty.
void TestBackupCatalogue::emptyFolderAndPlainFileAreNotBackups()
{
    QVERIFY(QDir().mkpath(snapshotPath(udid, QStringLiteral("2024-01-01_00-00-00"))));
    writeBytes(snapshotPath(udid, QStringLiteral("notes.txt")), "not a backup");
    QVERIFY(!readSnapshot(snapshotPath(udid, QStringLiteral("2024-01-01_00-00-00")),
                          BackupInfo::Source::appManaged));
    QVERIFY(!readSnapshot(snapshotPath(udid, QStringLiteral("notes.txt")), BackupInfo::Source::appManaged));
    QVERIFY(!readSnapshot(snapshotPath(udid, QStringLiteral("absent")), BackupInfo::Source::appManaged));
    QVERIFY(listBackups(backups()).isEmpty());
}

// Six snapshots are written, and leaving out the hidden snapshot and the snapshot in the hidden
// device folder leaves the 4 listed; the stray file directly in Backups is ignored.
void TestBackupCatalogue::listsEveryDeviceAndSkipsHiddenItems()
{
    const QString other = QStringLiteral("00008030-FFFF");
    for (const auto &[device, name] : {std::pair{udid, QStringLiteral("2024-01-01_00-00-00")},
                                       std::pair{udid, QStringLiteral("2024-02-01_00-00-00")},
                                       std::pair{other, QStringLiteral("2023-12-24_18-00-00")},
                                       std::pair{other, other}, // the backup tool's own folder while it runs
                                       std::pair{udid, QStringLiteral(".hidden-snapshot")},
                                       std::pair{QStringLiteral(".hidden-device"), QStringLiteral("x")}}) {
        SnapshotBuilder builder(snapshotPath(device, name));
        builder.write();
    }
    writeBytes(backups() + QStringLiteral("/stray-file"), "x");

    const QList<BackupInfo> listed = listBackups(backups());
    QCOMPARE(listed.size(), 4);
    for (const QString &location :
         {snapshotPath(udid, QStringLiteral("2024-01-01_00-00-00")),
          snapshotPath(udid, QStringLiteral("2024-02-01_00-00-00")),
          snapshotPath(other, QStringLiteral("2023-12-24_18-00-00")), snapshotPath(other, other)}) {
        const auto found = findAt(listed, location);
        QVERIFY2(found, qPrintable(location));
        QCOMPARE(found->source, BackupInfo::Source::appManaged);
        QVERIFY(!found->isDamaged);
    }
}

// Entries whose names begin with ".working" are deleted whether they are folders or files; other
// hidden entries stay.
void TestBackupCatalogue::removesWorkingLeftovers()
{
    const QString device = backups() + QLatin1Char('/') + udid;
    SnapshotBuilder leftover(device + QStringLiteral("/.working-2024"));
    leftover.write();
    writeBytes(device + QStringLiteral("/.working-file"), "partial");
    writeBytes(device + QStringLiteral("/working-2024/Status.plist"), "not a plist");
    writeBytes(device + QStringLiteral("/.other-hidden"), "kept");

    const QList<BackupInfo> listed = listBackups(backups());
    QVERIFY(!QFileInfo::exists(device + QStringLiteral("/.working-2024")));
    QVERIFY(!QFileInfo::exists(device + QStringLiteral("/.working-file")));
    QVERIFY(QFileInfo::exists(device + QStringLiteral("/.other-hidden")));
    QCOMPARE(listed.size(), 1);
    // The undotted "working-2024" is an ordinary snapshot folder, reported as damaged because it
    // holds only an unparsable Status.plist.
    QCOMPARE(listed.first().location, device + QStringLiteral("/working-2024"));
    QVERIFY(listed.first().isDamaged);
}

void TestBackupCatalogue::heldWorkingFolderIsLeftAlone()
{
    const QString working = backups() + QLatin1Char('/') + udid + QStringLiteral("/.working-sample-1");
    {
        // While the hold exists the listing neither reports nor deletes the folder.
        const WorkingFolderHold hold(working);
        writeBytes(working + QStringLiteral("/Info.plist"), "being written");
        QVERIFY(listBackups(backups()).isEmpty());
        QVERIFY(QFileInfo::exists(working + QStringLiteral("/Info.plist")));
    }
    // Once its writer lets go (or dies), it is a leftover like any other.
    QVERIFY(listBackups(backups()).isEmpty());
    QVERIFY(!QFileInfo::exists(working));
}

// A ".working" entry that is a symbolic link is removed as a link; the folder it points at keeps
// its contents.
void TestBackupCatalogue::workingLeftoverLinkIsRemovedAsLink()
{
    QTemporaryDir outside;
    writeBytes(outside.filePath(QStringLiteral("precious/file")), "do not delete");
    const QString device = backups() + QLatin1Char('/') + udid;
    QVERIFY(QDir().mkpath(device));
    QVERIFY(
        QFile::link(outside.filePath(QStringLiteral("precious")), device + QStringLiteral("/.working-link")));

    QVERIFY(listBackups(backups()).isEmpty());
    QVERIFY(!QFileInfo(device + QStringLiteral("/.working-link")).isSymLink());
    QVERIFY(QFileInfo::exists(outside.filePath(QStringLiteral("precious/file"))));
}

// A missing folder and a plain file both list nothing, and a plain file's allocated size is 0.
void TestBackupCatalogue::unlistableFoldersContributeNothing()
{
    QVERIFY(listBackups(m_root->path() + QStringLiteral("/does-not-exist")).isEmpty());
    writeBytes(m_root->path() + QStringLiteral("/plain"), "x");
    QVERIFY(listBackups(m_root->path() + QStringLiteral("/plain")).isEmpty());
    QCOMPARE(allocatedSize(m_root->path() + QStringLiteral("/plain")), 0);

    if (::geteuid() == 0)
        QSKIP("permissions do not stop the superuser from listing a folder");
    SnapshotBuilder readable(snapshotPath(QStringLiteral("readable"), QStringLiteral("2024-01-01_00-00-00")));
    readable.write();
    SnapshotBuilder locked(snapshotPath(udid, QStringLiteral("2024-01-01_00-00-00")));
    locked.write();
    const QString device = backups() + QLatin1Char('/') + udid;
    // With all permissions removed the device folder cannot be listed, so only the other device's
    // snapshot is found.
    QVERIFY(QFile::setPermissions(device, QFileDevice::Permissions()));
    const QList<BackupInfo> listed = listBackups(backups());
    // Permissions are restored before any comparison, so a failure cannot leave a folder that the
    // temporary directory cannot delete.
    QFile::setPermissions(device, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().location, readable.folder());
}

// Only visible regular files are counted, by allocated blocks. Hidden files, anything inside a
// hidden folder, and links to files or folders add nothing, and neither does the empty file.
void TestBackupCatalogue::allocatedSizeSkipsHiddenItemsAndLinks()
{
    QTemporaryDir outside;
    writeBytes(outside.filePath(QStringLiteral("big")), QByteArray(1 << 20, 'b'));
    const QString folder = m_root->path() + QStringLiteral("/snapshot");
    writeBytes(folder + QStringLiteral("/Manifest.db"), QByteArray(5000, 'm'));
    writeBytes(folder + QStringLiteral("/ab/ab12"), QByteArray(70000, 'a'));
    writeBytes(folder + QStringLiteral("/ab/cd/deep"), QByteArray(10, 'd'));
    writeBytes(folder + QStringLiteral("/empty"), QByteArray());
    const qint64 expected = blocksOf(folder + QStringLiteral("/Manifest.db")) +
                            blocksOf(folder + QStringLiteral("/ab/ab12")) +
                            blocksOf(folder + QStringLiteral("/ab/cd/deep"));
    // 5000 + 70000 + 10 bytes of content need at least that much allocated space, so a smaller
    // total would mean a file was missed.
    QVERIFY(expected >= 75000);

    writeBytes(folder + QStringLiteral("/.hidden"), QByteArray(300000, 'h'));
    writeBytes(folder + QStringLiteral("/ab/.DS_Store"), QByteArray(300000, 'h'));
    writeBytes(folder + QStringLiteral("/.Trash/visible-inside-hidden"), QByteArray(300000, 'h'));
    QVERIFY(
        QFile::link(outside.filePath(QStringLiteral("big")), folder + QStringLiteral("/ab/link-to-file")));
    QVERIFY(QFile::link(outside.path(), folder + QStringLiteral("/link-to-folder")));

    QCOMPARE(allocatedSize(folder), expected);
}

// A missing folder and an empty folder both measure 0.
void TestBackupCatalogue::allocatedSizeOfMissingFolderIsZero()
{
    QCOMPARE(allocatedSize(m_root->path() + QStringLiteral("/nothing-here")), 0);
    QVERIFY(QDir().mkpath(m_root->path() + QStringLiteral("/empty")));
    QCOMPARE(allocatedSize(m_root->path() + QStringLiteral("/empty")), 0);
}

// With no argument, listBackups reads backupsFolder(), which is the program's Backups folder under
// XDG_DATA_HOME.
void TestBackupCatalogue::listBackupsUsesSupportFolder()
{
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(m_root->path()));
    const QString folder = backupsFolder() + QLatin1Char('/') + udid + QStringLiteral("/2024-06-01_09-00-00");
    QCOMPARE(folder, m_root->path() + QStringLiteral("/Quorlin/Backups/") + udid +
                         QStringLiteral("/2024-06-01_09-00-00"));
    SnapshotBuilder builder(folder);
    builder.write();
    const QList<BackupInfo> listed = listBackups();
    // XDG_DATA_HOME is restored before the comparisons, so a failing check cannot leave it changed
    // for later tests.
    if (oldData.isEmpty())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", oldData);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.first().location, folder);
}

void TestBackupCatalogue::deleteRemovesSnapshotButKeepsDeviceFolder()
{
    SnapshotBuilder builder(snapshotPath(udid, QStringLiteral("2024-01-01_00-00-00")));
    builder.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/Notes/n.db"), "notes");
    builder.write();
    // A read-only Manifest.db must not stop the whole snapshot from being removed.
    QFile::setPermissions(builder.folder() + QStringLiteral("/Manifest.db"), QFileDevice::ReadOwner);

    const QList<BackupInfo> listed = listBackups(backups());
    QCOMPARE(listed.size(), 1);
    deleteBackup(listed.first());
    QVERIFY(!QFileInfo::exists(builder.folder()));
    // Only the snapshot goes; its device folder stays even when empty.
    QVERIFY(QFileInfo(backups() + QLatin1Char('/') + udid).isDir());
    QVERIFY(listBackups(backups()).isEmpty());

    // Deleting a snapshot that is already gone throws FileSystemError.
    QVERIFY_THROWS_EXCEPTION(FileSystemError, deleteBackup(listed.first()));
}

// A snapshot location that is a symbolic link is deleted as a link, leaving the real snapshot in
// place.
void TestBackupCatalogue::deleteLinkRemovesOnlyTheLink()
{
    QTemporaryDir outside;
    SnapshotBuilder builder(outside.filePath(QStringLiteral("real-snapshot")));
    builder.write();
    const QString link = snapshotPath(udid, QStringLiteral("2024-01-01_00-00-00"));
    QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
    QVERIFY(QFile::link(builder.folder(), link));

    BackupInfo backup;
    backup.location = link;
    deleteBackup(backup);
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(QFileInfo::exists(builder.folder() + QStringLiteral("/Manifest.db")));
}

// Opening each snapshot's manifest makes a separate SMS database copy, so three snapshots must
// give three distinct paths.
void TestBackupCatalogue::smsCopiesFollowTheirSnapshots()
{
    QStringList copies;
    for (const QString &name : {QStringLiteral("2024-01-01_00-00-00"), QStringLiteral("2024-02-01_00-00-00"),
                                QStringLiteral("2024-03-01_00-00-00")}) {
        SnapshotBuilder builder(snapshotPath(udid, name));
        builder.sms().addHandle(QStringLiteral("+15550001"));
        builder.write();
        BackupManifestService service(builder.folder());
        service.openManifest();
        copies.append(service.smsDatabasePath());
    }
    QCOMPARE(QSet<QString>(copies.begin(), copies.end()).size(), 3);

    // Deleted through the catalogue: its copy goes at once.
    const QList<BackupInfo> listed = listBackups(backups());
    const auto first = findAt(listed, snapshotPath(udid, QStringLiteral("2024-01-01_00-00-00")));
    QVERIFY(first);
    deleteBackup(*first);
    QVERIFY(!QFileInfo::exists(copies.at(0)));
    QVERIFY(QFileInfo::exists(copies.at(1)));

    // Removed behind the program's back: the next listing drops its copy.
    QVERIFY(QDir(snapshotPath(udid, QStringLiteral("2024-02-01_00-00-00"))).removeRecursively());
    // Three snapshots minus the one deleted and the one removed by hand leaves one; that listing
    // is what drops the removed snapshot's copy and its ".source" file.
    QCOMPARE(listBackups(backups()).size(), 1);
    QVERIFY(!QFileInfo::exists(copies.at(1)));
    QVERIFY(!QFileInfo::exists(copies.at(1) + QStringLiteral(".source")));
    QVERIFY(QFileInfo::exists(copies.at(2)));
}

QUORLIN_TEST_GUILESS_MAIN(TestBackupCatalogue)
#include "tst_backupcatalogue.moc"
