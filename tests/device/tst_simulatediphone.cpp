#include "device/tooloutcome.h"
#include "common/testregistration.h"
#include "common/waitfortask.h"

#include "backup/backupcatalogue.h"
#include "device/mobiledeviceservice.h"
#include "support/preferences.h"
#include "support/supportfolders.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;
using namespace std::chrono_literals;

namespace {

const QString phoneUdid = QStringLiteral("00008120-001E2D3C4B5A6978");

} // namespace

// The simulated iPhone of the demo, assembled by its own script and driven by the device layer
// exactly as the window drives a real phone. Its waits are switched off (pace 0); the switch files
// hold it at the screens a person would look at.
class TestSimulatedIphone : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QString m_tools;

    void touch(const QString &name) const
    {
        QFile file(m_tools + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // Runs a device task to its end on the main thread's event loop.
    template <typename T> static ToolOutcome outcomeOf(QCoro::Task<T> task)
    {
        return captureOutcome([&] {
            if constexpr (std::is_void_v<T>) {
                waitForTask(std::move(task));
                return QString();
            } else if constexpr (std::is_same_v<T, QString>) {
                return waitForTask(std::move(task));
            } else {
                waitForTask(std::move(task));
                return QString();
            }
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("cache"))));
        qputenv("QUORLIN_SIMULATED_IPHONE_PACE", "0");
    }

    void init()
    {
        qunsetenv("QUORLIN_SIMULATED_IPHONE");
        QDir(backupsFolder()).removeRecursively();
        m_tools = m_home.filePath(QStringLiteral("tools-%1").arg(QTest::currentTestFunction()));
        QDir(m_tools).removeRecursively();
        QProcess prepare;
        prepare.start(QStringLiteral(QUORLIN_SOURCE_DIR "/resources/simulated-iphone/prepare"),
                      {m_tools, QStringLiteral(QUORLIN_CLI_PATH)});
        QVERIFY(prepare.waitForFinished(60000));
        QVERIFY2(prepare.exitCode() == 0, prepare.readAllStandardError().constData());
    }

    void listsOneTrustedDemoIphone()
    {
        MobileDeviceService service(m_tools);
        const QList<DeviceInfo> devices = waitForTask(service.listDevices());
        QCOMPARE(devices.size(), 1);
        QCOMPARE(devices[0].udid, phoneUdid);
        QCOMPARE(devices[0].deviceName, QStringLiteral("Demo iPhone"));
        QCOMPARE(devices[0].productType, QStringLiteral("iPhone15,2"));
        QCOMPARE(devices[0].iosVersion, QStringLiteral("17.5"));
        QVERIFY(devices[0].isPaired);

        touch(QStringLiteral("unplugged"));
        QVERIFY(waitForTask(service.listDevices()).isEmpty());
    }

    void backupWaitsForThePasscodeAndEndsAsTheSample()
    {
        MobileDeviceService service(m_tools);
        touch(QStringLiteral("locked"));
        QCoro::Task<QString> run = service.runBackup(phoneUdid);

        BackupProgress *progress = service.progress();
        QVERIFY(QTest::qWaitFor([&] { return progress->awaitingUserAction(); }, 30000));
        QCOMPARE(progress->statusMessage(), QStringLiteral("Enter your passcode on the iPhone to start the backup."));
        QVERIFY(!run.isReady());

        QVERIFY(QFile::remove(m_tools + QStringLiteral("/locked")));
        const ToolOutcome outcome = outcomeOf(std::move(run));
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
        QCOMPARE(progress->percent(), 100.0);
        QVERIFY(!progress->awaitingUserAction());

        const QList<BackupInfo> backups = listBackups(backupsFolder());
        QCOMPARE(backups.size(), 1);
        QCOMPARE(backups[0].udid, phoneUdid);
        QCOMPARE(backups[0].deviceName, QStringLiteral("Demo iPhone"));
        QVERIFY(!backups[0].isDamaged);
        QVERIFY(QFileInfo::exists(backups[0].location + QStringLiteral("/backup.log")));
        QVERIFY(service.liveLog().wholeText().contains(QStringLiteral("Backup Successful.")));
        // Debian's tool has no "--sms-only", and neither has the simulated one.
        QFile calls(m_tools + QStringLiteral("/calls.log"));
        QVERIFY(calls.open(QIODevice::ReadOnly));
        const QByteArray commandLines = calls.readAll();
        QVERIFY(commandLines.contains("idevicebackup2\tbackup\t--full\t-u\t"));
        QVERIFY(!commandLines.contains("--sms-only"));
    }

    void untrustedPhoneIsPairedFirst()
    {
        qputenv("QUORLIN_SIMULATED_IPHONE", "untrusted");
        MobileDeviceService service(m_tools);
        QVERIFY(!waitForTask(service.readDeviceInfo(phoneUdid)).isPaired);

        // Before the trust is given the backup tool cannot reach the phone.
        const ToolOutcome refused = outcomeOf(service.runBackup(phoneUdid));
        QVERIFY(refused.error);
        QVERIFY(service.liveLog().wholeText().contains(QStringLiteral("Could not connect to lockdownd")));

        const ToolOutcome paired = outcomeOf(service.pairDevice(phoneUdid));
        QVERIFY2(!paired.error, qPrintable(paired.errorText()));
        QVERIFY(waitForTask(service.readDeviceInfo(phoneUdid)).isPaired);
    }

    void error209FailsAfterTheUnlockRetries()
    {
        qputenv("QUORLIN_SIMULATED_IPHONE", "error209");
        MobileDeviceService service(m_tools);
        service.setRetryWait(0ms);
        const ToolOutcome outcome = outcomeOf(service.runBackup(phoneUdid));
        QVERIFY(outcome.error);
        QVERIFY2(outcome.kind == MobileDeviceError::Kind::commandFailed, qPrintable(outcome.errorText()));
        QCOMPARE(service.liveLog().wholeText().count(QStringLiteral("error code 209")), 6);
    }

    void reportsItsDiskUsage()
    {
        MobileDeviceService service(m_tools);
        const ToolOutcome outcome = outcomeOf(service.runTool(
            QStringLiteral("ideviceinfo"),
            {QStringLiteral("-u"), phoneUdid, QStringLiteral("-q"), QStringLiteral("com.apple.disk_usage")}));
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
        QVERIFY(outcome.value.contains(QStringLiteral("TotalDataCapacity: ")));
        QVERIFY(outcome.value.contains(QStringLiteral("TotalDataAvailable: ")));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestSimulatedIphone)
#include "tst_simulatediphone.moc"
