#include "app/appfixtures.h"
#include "device/fakedevicetools.h"
#include "common/testregistration.h"
#include "common/waitfortask.h"

#include "app/appstate.h"
#include "app/newbackupviewmodel.h"
#include "device/backupjob.h"
#include "device/backupprogress.h"
#include "device/mobiledeviceservice.h"
#include "support/preferences.h"
#include "support/supportfolders.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;
using namespace std::chrono_literals;

namespace {

const QString phone = QStringLiteral("00008110-000A1B2C3D4E5F60");

DeviceInfo device(const QString &udid)
{
    return DeviceInfo{udid, QStringLiteral("Phone ") + udid, QStringLiteral("iPhone14,2"),
                      QStringLiteral("17.4"), true};
}

QList<DeviceInfo> devices(const QStringList &udids)
{
    QList<DeviceInfo> list;
    for (const QString &udid : udids)
        list.append(device(udid));
    return list;
}

} // namespace

class TestNewBackup : public QObject {
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<FakeDeviceTools> m_tools;
    std::unique_ptr<MobileDeviceService> m_service;
    std::unique_ptr<AppState> m_state;

    NewBackupViewModel &flow() { return *m_state->newBackup(); }

    // The stand-in tools start every test from their defaults: no scenario, no record.
    void resetTools()
    {
        QDir scenario(m_tools->path(QStringLiteral("scenario")));
        for (const QString &name : scenario.entryList(QDir::Files))
            scenario.remove(name);
        for (const char *name : {"calls.log", "attempts"})
            QFile::remove(m_tools->path(QLatin1String(name)));
        QDir(m_tools->templateFolder()).removeRecursively();
    }

private slots:
    // Like the program's, the device service outlives every flow that awaits it.
    void initTestCase()
    {
        m_tools = std::make_unique<FakeDeviceTools>();
        m_service = std::make_unique<MobileDeviceService>(m_tools->folder());
        m_service->setRetryWait(0ms);
        m_service->setKillDelay(100ms);
    }
    void cleanupTestCase()
    {
        drainBackgroundWork();
        QTest::qWait(200); // listings still on the device thread finish before the service goes
        m_service.reset();
        m_tools.reset();
    }
    void init()
    {
        resetTools();
        m_home = std::make_unique<TemporaryHome>();
        preferences::setImessageOnlyBackup(false);
        m_state = std::make_unique<AppState>(*m_service, backupsFolder());
        flow().setPollInterval(10ms);
    }
    void cleanup()
    {
        m_state.reset();
        drainBackgroundWork();
        m_home.reset();
    }

    void oneDeviceIsPickedWhenTheSheetOpens()
    {
        QCOMPARE(flow().phase(), NewBackupViewModel::Phase::Scanning);
        waitForTask(flow().startScanningTask());
        QCOMPARE(flow().phase(), NewBackupViewModel::Phase::Picking);
        QCOMPARE(flow().selectedUDID(), phone);
        QCOMPARE(flow().property("selectedUDID").toString(), phone);
    }

    void pollingFollowsThePlug()
    {
        m_tools->setOutput(QStringLiteral("idevice_id"), "");
        waitForTask(flow().startScanningTask());
        QCOMPARE(flow().phase(), NewBackupViewModel::Phase::Scanning);
        m_tools->setOutput(QStringLiteral("idevice_id"), phone.toUtf8() + '\n');
        QTRY_COMPARE(flow().phase(), NewBackupViewModel::Phase::Picking);
        QCOMPARE(flow().selectedUDID(), phone);
        m_tools->setOutput(QStringLiteral("idevice_id"), "");
        QTRY_COMPARE(flow().phase(), NewBackupViewModel::Phase::Scanning);
        QCOMPARE(flow().selectedUDID(), std::nullopt);
        // Hidden: no more listings.
        flow().stopScanning();
        QTest::qWait(300); // a listing already under way completes
        const qsizetype listings = m_tools->callsOf(QStringLiteral("idevice_id")).size();
        QTest::qWait(200); // twenty polling intervals

        QCOMPARE(m_tools->callsOf(QStringLiteral("idevice_id")).size(), listings);
    }

    void reconcile_data()
    {
        QTest::addColumn<QStringList>("first");
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QStringList>("next");
        QTest::addColumn<bool>("expectPicking");
        QTest::addColumn<QString>("expectSelected");
        QTest::newRow("selected unplugged, two remain")
            << QStringList{"A", "B", "C"} << "A" << QStringList{"B", "C"} << true << "";
        QTest::newRow("selected unplugged, one remains")
            << QStringList{"A", "B"} << "A" << QStringList{"B"} << true << "B";
        QTest::newRow("selected stays")
            << QStringList{"A", "B"} << "B" << QStringList{"C", "A", "B"} << true << "B";
        QTest::newRow("nothing chosen, one device")
            << QStringList{"A", "B"} << "" << QStringList{"C"} << true << "C";
        QTest::newRow("nothing chosen, several")
            << QStringList{"A", "B"} << "" << QStringList{"C", "D"} << true << "";
        QTest::newRow("all unplugged") << QStringList{"A"} << "A" << QStringList{} << false << "";
    }
    void reconcile()
    {
        QFETCH(QStringList, first);
        QFETCH(QString, chosen);
        QFETCH(QStringList, next);
        QFETCH(bool, expectPicking);
        QFETCH(QString, expectSelected);
        flow().reconcileDevices({});
        QCOMPARE(flow().phase(), NewBackupViewModel::Phase::Scanning);
        flow().reconcileDevices(devices(first));
        QCOMPARE(flow().phase(), NewBackupViewModel::Phase::Picking);
        flow().setProperty("selectedUDID", chosen);
        flow().reconcileDevices(devices(next));
        QCOMPARE(flow().phase(),
                 expectPicking ? NewBackupViewModel::Phase::Picking : NewBackupViewModel::Phase::Scanning);
        QCOMPARE(flow().property("selectedUDID").toString(), expectSelected);
    }

    void startDoesNothingWhenTheDeviceVanished()
    {
        waitForTask(flow().startScanningTask());
        flow().setSelectedUDID(QStringLiteral("gone"));
        QSignalSpy phases(&flow(), &NewBackupViewModel::phaseChanged);
        flow().startBackup();
        drainBackgroundWork();
        QCOMPARE(phases.count(), 0);
        QVERIFY(m_tools->backupCalls().isEmpty());
    }

    void successfulRunSelectsTheNewSnapshot()
    {
        SnapshotBuilder builder(m_tools->templateFolder());
        DeviceValues values;
        values.udid = phone;
        builder.setDevice(values);
        builder.write();
        flow().setWindowVisible(true);
        waitForTask(flow().startScanningTask());
        QList<NewBackupViewModel::Phase> phases;
        connect(&flow(), &NewBackupViewModel::phaseChanged, this, [&] { phases.append(flow().phase()); });
        flow().startBackup();
        QTRY_VERIFY_WITH_TIMEOUT(!flow().windowVisible(), 20000);
        QCOMPARE(phases, (QList<NewBackupViewModel::Phase>{NewBackupViewModel::Phase::BackingUp,
                                                           NewBackupViewModel::Phase::Scanning}));
        QCOMPARE(flow().selectedUDID(), std::nullopt);
        QCOMPARE(flow().startTime(), std::nullopt);
        QTRY_VERIFY(m_state->selectedBackup());
        QCOMPARE(m_state->selectedBackup()->udid, phone);
        QVERIFY(m_state->selectedBackup()->location.startsWith(backupsFolder()));
    }

    void untrustedDeviceIsPairedFirst()
    {
        m_tools->setOutput(QStringLiteral("idevicepair.validate"), "",
                           "ERROR: Device is not paired with this host\n", 1);
        waitForTask(flow().startScanningTask());
        QVERIFY(!m_state->devices().first().isPaired);
        QList<NewBackupViewModel::Phase> phases;
        connect(&flow(), &NewBackupViewModel::phaseChanged, this, [&] { phases.append(flow().phase()); });
        flow().startBackup();
        // The pairing screen shows while the pairing tool runs.
        QCOMPARE(flow().phase(), NewBackupViewModel::Phase::Pairing);
        QCOMPARE(flow().phaseDevice()->udid, phone);
        QTRY_VERIFY_WITH_TIMEOUT(!flow().windowVisible() && phases.size() >= 3, 20000);
        QCOMPARE(phases.mid(0, 3), (QList<NewBackupViewModel::Phase>{NewBackupViewModel::Phase::Pairing,
                                                                     NewBackupViewModel::Phase::BackingUp,
                                                                     NewBackupViewModel::Phase::Scanning}));
        QVERIFY(m_tools->callsOf(QStringLiteral("idevicepair")).contains(QStringList{"-u", phone, "pair"}));
    }

    void pairingFailureEndsInFailed()
    {
        m_tools->setOutput(QStringLiteral("idevicepair.validate"), "", "not paired\n", 1);
        m_tools->setOutput(QStringLiteral("idevicepair.pair"), "", "ERROR: Please accept the trust dialog\n",
                           1);
        waitForTask(flow().startScanningTask());
        flow().startBackup();
        QTRY_COMPARE_WITH_TIMEOUT(flow().phase(), NewBackupViewModel::Phase::Failed, 20000);
        QVERIFY(!flow().failureMessage().isEmpty());
        QVERIFY(m_tools->backupCalls().isEmpty());
        QVERIFY(!flow().isCancelling());
        // Shown again, the sheet starts from device choice.
        waitForTask(flow().startScanningTask());
        QCOMPARE(flow().phase(), NewBackupViewModel::Phase::Picking);
        QCOMPARE(flow().failureMessage(), QString());
    }

    void lockedPhoneEndsWithThePasscodeMessage()
    {
        m_tools->setScript(QStringLiteral("idevicebackup2"),
                           "say 'Waiting for passcode to be entered on the device'\nwarn 'ERROR: Could not "
                           "start backup'\nexit 1\n");
        waitForTask(flow().startScanningTask());
        flow().startBackup();
        QTRY_COMPARE_WITH_TIMEOUT(flow().phase(), NewBackupViewModel::Phase::Failed, 20000);
        QCOMPARE(flow().failureMessage(),
                 QStringLiteral("Your iPhone wasn't unlocked in time. Unlock it now and tap Try Again."));
        QVERIFY(m_tools->backupCalls().size() > 1); // it retried first
        flow().resetForNextRun();
        QCOMPARE(flow().phase(), NewBackupViewModel::Phase::Picking);
        QCOMPARE(flow().selectedUDID(), phone);
    }

    void doubleCancelCallsTheServiceOnce()
    {
        m_tools->setScript(QStringLiteral("idevicebackup2"), "say 'Receiving files'\nhang\n");
        waitForTask(flow().startScanningTask());
        QDateTime clock(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC);
        flow().setClock([&clock] { return clock; });
        flow().startBackup();
        QTRY_COMPARE(flow().phase(), NewBackupViewModel::Phase::BackingUp);
        QTRY_VERIFY_WITH_TIMEOUT(!m_tools->backupCalls().isEmpty() && m_service->hasRegisteredProcess(),
                                 20000);
        QVERIFY(m_service->currentJob());

        // Half done after ten minutes: as long again to go.
        clock = clock.addSecs(600);
        m_service->progress()->setPercent(50);
        QCOMPARE(flow().elapsedText(), QStringLiteral("Elapsed 10m \u00b7 ~10m remaining"));
        m_service->progress()->setPercent(1);
        QCOMPARE(flow().elapsedText(), QStringLiteral("Elapsed 10m"));

        QSignalSpy cancels(m_service->currentJob(), &BackupJob::waitEnded);
        flow().requestCancel();
        QVERIFY(flow().isCancelling());
        flow().requestCancel();
        QCOMPARE(cancels.count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(flow().phase(), NewBackupViewModel::Phase::Picking, 20000);
        QVERIFY(!flow().isCancelling());
        QCOMPARE(flow().failureMessage(), QString());
        QCOMPARE(flow().startTime(), std::nullopt);
        QCOMPARE(flow().elapsedText(), QString());
    }

    void destroyedFlowTakesNoLateResult()
    {
        m_tools->setScript(QStringLiteral("idevicebackup2"), "say 'Receiving files'\nhang\n");
        waitForTask(flow().startScanningTask());
        flow().startBackup();
        QTRY_VERIFY_WITH_TIMEOUT(m_service->hasRegisteredProcess(), 20000);
        m_state.reset();
        m_service->cancelBackup();
        QTRY_VERIFY_WITH_TIMEOUT(!m_service->currentJob() || !m_service->currentJob()->isRunning(), 20000);
        drainBackgroundWork();
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestNewBackup)
#include "tst_newbackup.moc"
