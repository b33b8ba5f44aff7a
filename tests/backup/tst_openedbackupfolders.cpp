#include "backup/openedbackupfolders.h"
#include "sample/snapshotbuilder.h"
#include "support/quorlinerror.h"
#include "common/testregistration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

const QString udidA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString udidB = QStringLiteral("00008030-00BBBBBBBBBBBBBB");
const QDateTime day(QDate(2025, 3, 1), QTime(8, 0), Qt::UTC);

// A phone's snapshot as idevicebackup2 leaves it: <target>/<udid>.
void writeSnapshot(const QString &folder, const QString &udid, const QDateTime &date)
{
    SnapshotBuilder builder(folder);
    DeviceValues device;
    device.udid = udid;
    device.deviceName = QStringLiteral("Phone ") + udid.left(4);
    device.lastBackupDate = date;
    builder.setDevice(device);
    builder.write();
}

void writeText(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList relativeLocations(const QList<BackupInfo> &backups, const QString &root)
{
    QStringList locations;
    const QDir base(QFileInfo(root).canonicalFilePath());
    for (const BackupInfo &backup : backups)
        locations.append(base.relativeFilePath(backup.location));
    locations.sort();
    return locations;
}

} // namespace

class TestOpenedBackupFolders : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // Lays out one case under root/<name> and returns the folder the user chooses.
    QString layout(const QString &name)
    {
        const QString root = m_dir.filePath(name);
        const QString outside = m_dir.filePath(name + QStringLiteral("-outside"));
        QDir().mkpath(root);
        if (name == QLatin1String("snapshot itself")) {
            writeSnapshot(root + QLatin1Char('/') + udidA, udidA, day);
            return root + QLatin1Char('/') + udidA;
        }
        if (name == QLatin1String("parent of snapshots")) {
            writeSnapshot(root + QLatin1Char('/') + udidA, udidA, day);
            writeSnapshot(root + QLatin1Char('/') + udidB, udidB, day.addDays(1));
            // Neither a snapshot nor worth listing: a plain folder, a hidden one, a file, a
            // snapshot one level too deep.
            QDir().mkpath(root + QStringLiteral("/Photos/2024"));
            writeSnapshot(root + QStringLiteral("/.trash"), udidB, day);
            writeText(root + QStringLiteral("/notes.txt"), "notes");
            writeSnapshot(root + QStringLiteral("/Photos/") + udidB, udidB, day);
            return root;
        }
        if (name == QLatin1String("snapshot with index only")) {
            // An interrupted copy: no Info.plist, but a manifest; it lists as damaged.
            writeText(root + QLatin1Char('/') + udidB + QStringLiteral("/Manifest.db"), "not yet");
            return root;
        }
        if (name == QLatin1String("empty folder"))
            return root;
        if (name == QLatin1String("link to a snapshot outside")) {
            writeSnapshot(outside, udidA, day);
            QFile::link(outside, root + QStringLiteral("/linked"));
            return root;
        }
        if (name == QLatin1String("markers are links")) {
            writeSnapshot(outside, udidA, day);
            QDir().mkpath(root + QStringLiteral("/copy"));
            for (const char *marker : {"Info.plist", "Manifest.plist", "Manifest.db"})
                QFile::link(outside + QLatin1Char('/') + QLatin1String(marker),
                            root + QStringLiteral("/copy/") + QLatin1String(marker));
            return root;
        }
        if (name == QLatin1String("chosen through a link")) {
            writeSnapshot(outside + QLatin1Char('/') + udidB, udidB, day);
            QDir().rmdir(root);
            QFile::link(outside, root);
            return root;
        }
        if (name == QLatin1String("missing folder"))
            return root + QStringLiteral("/gone");
        if (name == QLatin1String("a file")) {
            writeText(root + QStringLiteral("/notes.txt"), "notes");
            return root + QStringLiteral("/notes.txt");
        }
        return root;
    }

private slots:
    void findsTheSnapshotsOfAChosenFolder_data()
    {
        QTest::addColumn<QStringList>("expected"); // relative to the chosen folder
        QTest::addColumn<QString>("error");        // "" when some are found

        const QString none = QStringLiteral("No iPhone backup was found in \u201c%1\u201d.");
        const QString unreadable = QStringLiteral("The folder \u201c%1\u201d could not be opened.");
        QTest::newRow("snapshot itself") << QStringList{QStringLiteral(".")} << QString();
        QTest::newRow("parent of snapshots") << QStringList{udidB, udidA} << QString();
        QTest::newRow("snapshot with index only") << QStringList{udidB} << QString();
        QTest::newRow("empty folder") << QStringList{} << none;
        QTest::newRow("link to a snapshot outside") << QStringList{} << none;
        QTest::newRow("markers are links") << QStringList{} << none;
        QTest::newRow("chosen through a link") << QStringList{udidB} << QString();
        QTest::newRow("missing folder") << QStringList{} << unreadable;
        QTest::newRow("a file") << QStringList{} << unreadable;
    }

    void findsTheSnapshotsOfAChosenFolder()
    {
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        const QString chosen = layout(QString::fromLatin1(QTest::currentDataTag()));

        const QList<BackupInfo> found = findOpenedSnapshots(chosen);
        expected.sort();
        QCOMPARE(relativeLocations(found, chosen), expected);
        for (const BackupInfo &backup : found) {
            QCOMPARE(backup.source, BackupInfo::Source::finder);
            // Built on the canonical path, so a folder reached through a link is named once.
            QCOMPARE(backup.location, QFileInfo(backup.location).canonicalFilePath());
        }

        try {
            const QList<BackupInfo> opened = openBackupFolderSnapshots(chosen);
            QVERIFY2(error.isEmpty(), "an error was expected");
            QCOMPARE(opened, found);
        } catch (const FileSystemError &raised) {
            QCOMPARE(raised.description(), error.arg(QDir::toNativeSeparators(chosen)));
        }
    }

    void snapshotRecordsComeFromTheirInfoPlist()
    {
        const QString root = m_dir.filePath(QStringLiteral("records"));
        writeSnapshot(root + QLatin1Char('/') + udidA, udidA, day);
        const QList<BackupInfo> found = findOpenedSnapshots(root);
        QCOMPARE(found.size(), 1);
        QCOMPARE(found[0].udid, udidA);
        QCOMPARE(found[0].deviceName, QStringLiteral("Phone 0000"));
        QCOMPARE(found[0].backupDate, day);
        QVERIFY(!found[0].isDamaged);
    }

    void snapshotWithoutInfoPlistIsDamagedAndNamedByItsFolder()
    {
        const QString root = m_dir.filePath(QStringLiteral("interrupted"));
        writeText(root + QLatin1Char('/') + udidB + QStringLiteral("/Manifest.plist"), "partial");
        const QList<BackupInfo> found = findOpenedSnapshots(root);
        QCOMPARE(found.size(), 1);
        QVERIFY(found[0].isDamaged);
        QCOMPARE(found[0].udid, udidB);
        QCOMPARE(found[0].deviceName, QString::fromLatin1(BackupInfo::fallbackDeviceName));
    }

    void mergeListsEachSnapshotOnceAndKeepsQuorlinsOwn()
    {
        // One snapshot in Quorlin's folder, opened again through its device folder; another
        // reached through two opened folders (the target and the snapshot itself).
        const QString managedDevice = m_dir.filePath(QStringLiteral("merge/backups/") + udidA);
        const QString managed = managedDevice + QStringLiteral("/2025-03-01_08-00-00");
        writeSnapshot(managed, udidA, day);
        const QString target = m_dir.filePath(QStringLiteral("merge/target"));
        writeSnapshot(target + QLatin1Char('/') + udidB, udidB, day.addDays(2));
        BackupInfo own;
        own.location = managed;
        own.udid = udidA;
        own.source = BackupInfo::Source::appManaged;

        const QList<BackupInfo> merged = withOpenedFolders(
            {own}, {managedDevice + QStringLiteral("/."), target, target + QLatin1Char('/') + udidB,
                    m_dir.filePath(QStringLiteral("merge/disconnected"))});
        QCOMPARE(merged.size(), 2);
        QCOMPARE(merged[0].location, managed);
        QCOMPARE(merged[0].source, BackupInfo::Source::appManaged);
        QCOMPARE(merged[1].location, QFileInfo(target + QLatin1Char('/') + udidB).canonicalFilePath());
        QCOMPARE(merged[1].source, BackupInfo::Source::finder);
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestOpenedBackupFolders)
#include "tst_openedbackupfolders.moc"
