/*
 * Tests the desktop-facing helpers around a backup: parsing the phone's disk-usage report, the
 * low-space warning text, the free space of a path, BackupSpaceCheck run against scripted device
 * tools, the sleep inhibitor against a fake logind, and desktop notifications against a fake
 * notification server. The D-Bus tests register their fakes on a PrivateBus and give the code
 * under test a connection to that bus rather than to the session or system bus. FakeLogind hands
 * out a pipe's write end as each lock, so the test can tell from the read end when the program has
 * closed it.
 */
#include "device/fakedevicetools.h"
#include "common/privatebus.h"
#include "common/testregistration.h"

#include "app/backupspacecheck.h"
#include "app/spacewarning.h"
#include "device/mobiledeviceservice.h"
#include "device/phonestorage.h"
#include "support/desktopnotifier.h"
#include "support/freespace.h"
#include "support/sleepinhibitor.h"

#include <QDBusAbstractAdaptor>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace quorlin;

namespace {

// logind's manager as far as inhibitor locks go: each lock is the write end of a pipe whose read
// end the test watches, so it sees the moment the program lets go.
class FakeLogind : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    // Every Inhibit call, recorded as what|who|why|mode in order of arrival.
    QStringList requests;
    // Read end of the newest lock's pipe, or -1 before the first lock; the fake owns it and closes
    // it.
    int readEnd = -1;
    ~FakeLogind() override
    {
        if (readEnd >= 0)
            ::close(readEnd);
    }

    // True once every copy of the lock's descriptor is closed.
    bool lockReleased() const
    {
        // A zero timeout makes poll a check rather than a wait. Once all write ends are closed,
        // the read end reports hang-up; POLLIN is accepted too, since a closed pipe reads
        // end-of-file.
        pollfd watch{readEnd, POLLIN, 0};
        return ::poll(&watch, 1, 0) == 1 && (watch.revents & (POLLIN | POLLHUP));
    }

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString &what, const QString &who, const QString &why, const QString &mode)
    {
        requests.append(QStringList{what, who, why, mode}.join(QLatin1Char('|')));
        int ends[2];
        // O_CLOEXEC keeps child processes from inheriting the write end, which would keep the lock
        // open after the program lets it go.
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return {};
        // Only the newest lock is watched; an earlier read end is closed here.
        if (readEnd >= 0)
            ::close(readEnd);
        readEnd = ends[0];
        QDBusUnixFileDescriptor lock(ends[1]); // duplicates it
        ::close(ends[1]);
        // The fake's own copy of the write end is closed because the returned object holds a
        // duplicate; otherwise the pipe would stay open and lockReleased could never turn true.
        return lock;
    }
};

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    QStringList shown;

public slots:
    // Records only app, summary and body. The returned ids count up from 1, which
    // notificationReachesTheServer checks.
    uint Notify(const QString &app, uint replaces, const QString &icon, const QString &summary, const QString &body,
                const QStringList &actions, const QVariantMap &hints, int timeout)
    {
        Q_UNUSED(replaces)
        Q_UNUSED(icon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        Q_UNUSED(timeout)
        shown.append(QStringList{app, summary, body}.join(QLatin1Char('|')));
        return uint(shown.size());
    }
};

} // namespace

class TestDesktopDuties : public QObject {
    Q_OBJECT

private:
    // The fake logind on a private bus of its own; false when the bus or the name is not there.
    static bool serveLogind(PrivateBus &bus, FakeLogind &logind)
    {
        if (!bus.isRunning())
            return false;
        QDBusConnection server = bus.connect();
        // Registers the fake at logind's object path with all of its public slots callable, then
        // claims logind's well-known name on the bus.
        return server.registerObject(QStringLiteral("/org/freedesktop/login1"), &logind,
                                     QDBusConnection::ExportAllSlots) &&
               server.registerService(QStringLiteral("org.freedesktop.login1"));
    }

private slots:
    void phoneUsedBytesFromDiskUsage_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<qint64>("expected"); // -1: unknown
        // Used bytes are capacity minus available: 1000 - 400 = 600. TotalDiskCapacity plays no
        // part.
        QTest::newRow("both figures") << QStringLiteral("TotalDiskCapacity: 256000000000\nTotalDataCapacity: "
                                                        "1000\nTotalDataAvailable: 400\n")
                                      << qint64(600);
        // Extra spaces and CRLF line ends are tolerated: 7 - 0 = 7.
        QTest::newRow("spaces and carriage returns") << QStringLiteral("TotalDataAvailable:  0\r\nTotalDataCapacity: 7\r\n")
                                                     << qint64(7);
        // A missing, non-numeric or negative figure, or more free space than capacity, leaves the
        // size unknown, and so does empty output.
        QTest::newRow("capacity missing") << QStringLiteral("TotalDataAvailable: 400\n") << qint64(-1);
        QTest::newRow("not a number") << QStringLiteral("TotalDataCapacity: lots\nTotalDataAvailable: 4\n") << qint64(-1);
        QTest::newRow("negative") << QStringLiteral("TotalDataCapacity: -5\nTotalDataAvailable: 4\n") << qint64(-1);
        QTest::newRow("more free than capacity") << QStringLiteral("TotalDataCapacity: 4\nTotalDataAvailable: 5\n")
                                                 << qint64(-1);
        QTest::newRow("empty") << QString() << qint64(-1);
    }
    void phoneUsedBytesFromDiskUsage()
    {
        QFETCH(QString, output);
        QFETCH(qint64, expected);
        QCOMPARE(phoneUsedBytes(output).value_or(-1), expected);
    }

    void spaceWarningTexts_data()
    {
        QTest::addColumn<qint64>("freeBytes");   // -1: unknown
        QTest::addColumn<qint64>("phoneBytes");  // -1: unknown
        QTest::addColumn<QString>("expected");
        // No warning is given when free space is at least the phone's size, when it exactly meets
        // the 5 GB assumed for a phone that gives no figure, or when free space is unknown.
        QTest::newRow("room enough") << qint64(64'000'000'000) << qint64(50'000'000'000) << QString();
        QTest::newRow("exactly enough") << qint64(5'000'000'000) << qint64(-1) << QString();
        QTest::newRow("free space unknown") << qint64(-1) << qint64(50'000'000'000) << QString();
        // Sizes show as decimal gigabytes with one decimal place: 3'200'000'000 bytes read 3.2 GB
        // and 50'000'000'000 read 50.0 GB.
        QTest::newRow("less than the phone holds")
            << qint64(3'200'000'000) << qint64(50'000'000'000)
            << QStringLiteral("Only 3.2 GB is free for backups, and this iPhone holds 50.0 GB. The backup may not fit; "
                              "you can still start it.");
        // With the phone's size unknown, free space is held against 5 GB, and 1.5 GB falls short.
        QTest::newRow("phone silent, under 5 GB")
            << qint64(1'500'000'000) << qint64(-1)
            << QStringLiteral("Only 1.5 GB is free for backups, and a backup usually needs 5.0 GB or more. It may not "
                              "fit; you can still start it.");
    }
    void spaceWarningTexts()
    {
        QFETCH(qint64, freeBytes);
        QFETCH(qint64, phoneBytes);
        QFETCH(QString, expected);
        // Maps the table's -1 to an unknown value.
        const auto known = [](qint64 value) { return value < 0 ? std::nullopt : std::optional<qint64>(value); };
        QCOMPARE(spaceWarning(known(freeBytes), known(phoneBytes), DisplayFormat(QLocale(QLocale::English,
                                                                                        QLocale::UnitedStates))),
                 expected);
    }

    void freeSpaceOfAFolderYetToBeMade()
    {
        QTemporaryDir folder;
        const auto here = availableBytes(folder.path());
        QVERIFY(here.has_value());
        QVERIFY(*here > 0);
        // A path whose last three folders do not exist yet still gets a figure. It must match the
        // existing parent's file system within 64 MiB, which allows for other writes between the
        // two measurements.
        const auto later = availableBytes(folder.filePath(QStringLiteral("not/made/yet")));
        QVERIFY(later.has_value());
        QVERIFY(qAbs(*later - *here) < 64 * 1024 * 1024); // the same file system, measured twice
    }

    void spaceCheckWarnsFromThePhonesFigures_data()
    {
        QTest::addColumn<QByteArray>("diskUsage");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("expectedStart"); // "" : no warning
        // A capacity beyond any disk with nothing free forces a warning, while 1 byte used never
        // does.
        QTest::newRow("phone holds more than any disk")
            << QByteArray("TotalDataCapacity: 9000000000000000\nTotalDataAvailable: 0\n") << 0
            << QStringLiteral("Only ");
        QTest::newRow("phone nearly empty") << QByteArray("TotalDataCapacity: 1000\nTotalDataAvailable: 999\n") << 0
                                            << QString();
    }
    void spaceCheckWarnsFromThePhonesFigures()
    {
        QFETCH(QByteArray, diskUsage);
        QFETCH(int, exitStatus);
        QFETCH(QString, expectedStart);
        FakeDeviceTools tools;
        // The fake disk-usage query prints the row's text and exits with the row's status.
        tools.setOutput(QStringLiteral("ideviceinfo.com.apple.disk_usage"), diskUsage, {}, exitStatus);
        MobileDeviceService service(tools.folder());
        QTemporaryDir backups;
        BackupSpaceCheck check(service, backups.path());
        QSignalSpy done(&check, &BackupSpaceCheck::checked);
        check.check(QStringLiteral("00008110-000A1B2C3D4E5F60"));
        QVERIFY(done.wait(20000));
        if (expectedStart.isEmpty())
            QCOMPARE(check.warning(), QString());
        else
            QVERIFY2(check.warning().startsWith(expectedStart), qPrintable(check.warning()));
        // The check asks the phone exactly once, with the query built for the given device id.
        const QList<QStringList> calls = tools.callsOf(QStringLiteral("ideviceinfo"));
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0], diskUsageQuery(QStringLiteral("00008110-000A1B2C3D4E5F60")));
    }

    void silentPhoneIsMeasuredAgainstFiveGigabytes()
    {
        FakeDeviceTools tools;
        // The query fails with status 255 and an error on stderr, so the phone's size stays
        // unknown.
        tools.setOutput(QStringLiteral("ideviceinfo.com.apple.disk_usage"), {}, "ERROR: No device found\n", 255);
        MobileDeviceService service(tools.folder());
        QTemporaryDir backups;
        BackupSpaceCheck check(service, backups.path());
        QSignalSpy done(&check, &BackupSpaceCheck::checked);
        check.check(QStringLiteral("00008110-000A1B2C3D4E5F60"));
        QVERIFY(done.wait(20000));
        // The warning equals the one for this folder's free space with no phone figure, which is
        // held against 5 GB.
        QCOMPARE(check.warning(), spaceWarning(availableBytes(backups.path()), std::nullopt));
    }

    void overtakenCheckDropsItsResult()
    {
        FakeDeviceTools tools;
        // The script answers after 0.3 seconds with figures that would warn, then leaves a
        // finished marker file.
        tools.setScript(QStringLiteral("ideviceinfo.com.apple.disk_usage"),
                        "sleep 0.3\nsay 'TotalDataCapacity: 9000000000000000'\nsay 'TotalDataAvailable: 0'\n"
                        "touch \"$here/finished\"\n");
        MobileDeviceService service(tools.folder());
        QTemporaryDir backups;
        BackupSpaceCheck check(service, backups.path());
        QSignalSpy done(&check, &BackupSpaceCheck::checked);
        check.check(QStringLiteral("00008110-000A1B2C3D4E5F60"));
        // The empty id overtakes the running check, and checked fires for it before check returns.
        check.check(QString()); // the picker lost its selection meanwhile
        QCOMPARE(done.size(), 1);
        // Once the overtaken tool run has ended, its result would arrive within a few turns of
        // the loop: none may.
        QTRY_VERIFY(QFile::exists(tools.path(QStringLiteral("finished"))));
        // After the tool has ended, 200 ms pass with no second checked signal and the warning
        // stays empty, so the overtaken result is dropped.
        QVERIFY(!done.wait(200));
        QCOMPARE(check.warning(), QString());
    }

    void sleepLockIsHeldAndReleased()
    {
        PrivateBus bus;
        FakeLogind logind;
        QVERIFY(serveLogind(bus, logind));

        SleepInhibitor inhibitor(bus.connect());
        QSignalSpy held(&inhibitor, &SleepInhibitor::heldChanged);
        inhibitor.acquire(QStringLiteral("Backing up Demo iPhone"));
        // A second acquire while the first is pending sends no second request; logind sees just
        // one.
        inhibitor.acquire(QStringLiteral("Backing up Demo iPhone")); // already asked: no second lock
        QVERIFY(held.wait(10000));
        QVERIFY(inhibitor.isHeld());
        QCOMPARE(logind.requests, QStringList{QStringLiteral("sleep|Quorlin|Backing up Demo iPhone|block")});
        // While the lock is held, the pipe's write end is still open in the program.
        QVERIFY(!logind.lockReleased());

        // release drops the held state at once: heldChanged fires twice in all, for true and for
        // false, and the write end is closed soon after.
        inhibitor.release();
        QVERIFY(!inhibitor.isHeld());
        QCOMPARE(held.size(), 2);
        QVERIFY(QTest::qWaitFor([&] { return logind.lockReleased(); }, 5000));
    }

    void releaseBeforeLogindAnswersLetsTheLockGo()
    {
        PrivateBus bus;
        FakeLogind logind;
        QVERIFY(serveLogind(bus, logind));

        SleepInhibitor inhibitor(bus.connect());
        QSignalSpy held(&inhibitor, &SleepInhibitor::heldChanged);
        inhibitor.acquire(QStringLiteral("Backing up"));
        // The release comes before logind's reply. The reply still arrives, and the lock it
        // carries must be closed without ever counting as held, so heldChanged never fires.
        inhibitor.release(); // the backup ended at once
        QVERIFY(QTest::qWaitFor([&] { return logind.requests.size() == 1; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return logind.lockReleased(); }, 5000));
        QVERIFY(!inhibitor.isHeld());
        QCOMPARE(held.size(), 0);
    }

    void withoutLogindOrBusNothingIsHeld()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        SleepInhibitor noLogind(bus.connect());
        QSignalSpy answered(&noLogind, &SleepInhibitor::answered);
        noLogind.acquire(QStringLiteral("Backing up"));
        // With the bus up but no logind name on it, the failure comes back through the bus, so
        // answered fires later.
        QVERIFY(answered.wait(10000));
        SleepInhibitor noBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                           QStringLiteral("no-bus")));
        QSignalSpy noAnswer(&noBus, &SleepInhibitor::answered);
        noBus.acquire(QStringLiteral("Backing up"));
        // With no bus at all, answered has already fired before acquire returns.
        QCOMPARE(noAnswer.size(), 1);
        QVERIFY(!noLogind.isHeld());
        QVERIFY(!noBus.isHeld());
        noBus.release();
        noLogind.release();
        // Named connections stay registered until removed, so the test drops the one it made.
        QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
    }

    void notificationReachesTheServer()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        QDBusConnection server = bus.connect();
        FakeNotifications notifications;
        QVERIFY(server.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &notifications,
                                      QDBusConnection::ExportAllSlots));
        QVERIFY(server.registerService(QStringLiteral("org.freedesktop.Notifications")));

        DesktopNotifier notifier(bus.connect());
        QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
        notifier.notify(QStringLiteral("Backup complete"), QStringLiteral("Demo iPhone is backed up."));
        QVERIFY(delivered.wait(10000));
        // The delivered signal carries the server's id: 1 for the fake's first notification.
        QCOMPARE(delivered.first().first().toUInt(), 1u);
        QCOMPARE(notifications.shown,
                 QStringList{QStringLiteral("Quorlin|Backup complete|Demo iPhone is backed up.")});
    }

    void notificationWithoutAServerFailsSoft()
    {
        PrivateBus bus;
        QVERIFY(bus.isRunning());
        DesktopNotifier noServer(bus.connect());
        QSignalSpy delivered(&noServer, &DesktopNotifier::delivered);
        // With no notification server on the bus, delivery ends later with id 0.
        noServer.notify(QStringLiteral("Backup failed"), QStringLiteral("Unlock it and try again."));
        QVERIFY(delivered.wait(10000));
        QCOMPARE(delivered.first().first().toUInt(), 0u);

        DesktopNotifier noBus(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                            QStringLiteral("no-session-bus")));
        QSignalSpy none(&noBus, &DesktopNotifier::delivered);
        noBus.notify(QStringLiteral("Backup failed"), QString());
        // With no bus at all, delivered fires with id 0 before notify returns.
        QCOMPARE(none.size(), 1);
        QCOMPARE(none.first().first().toUInt(), 0u);
        QDBusConnection::disconnectFromBus(QStringLiteral("no-session-bus"));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestDesktopDuties)
#include "tst_desktopduties.moc"
