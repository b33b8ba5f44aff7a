#include "common/testregistration.h"
#include "device/fakedevicetools.h"
#include "device/tooloutcome.h"

#include "common/waitfortask.h"
#include "device/mobiledeviceerror.h"
#include "device/mobiledeviceservice.h"
#include "device/straytools.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace quorlin;
using namespace std::chrono_literals;

namespace {

// Collects streamed lines from both reader threads.
struct LineSink {
    QMutex lock;
    QStringList lines;
    MobileDeviceService::LineHandler handler()
    {
        return [this](const QString &line) {
            QMutexLocker locker(&lock);
            lines.append(line);
        };
    }
};

bool waitForCall(const FakeDeviceTools &tools, const QString &tool)
{
    return QTest::qWaitFor([&] { return !tools.callsOf(tool).isEmpty(); }, 10000);
}

} // namespace

class TestToolRunner : public QObject {
    Q_OBJECT

private slots:
    void locateToolFindsOnlyTheNamedFile()
    {
        FakeDeviceTools tools;
        MobileDeviceService service(tools.folder());
        QCOMPARE(service.locateTool(QStringLiteral("ideviceinfo")),
                 tools.path(QStringLiteral("ideviceinfo")));
        for (const QString &name :
             {QStringLiteral("idevicesyslog"), QStringLiteral("lib"), QStringLiteral("../idevice_id")}) {
            const ToolOutcome outcome = captureOutcome([&] { return service.locateTool(name); });
            QCOMPARE(outcome.kind, MobileDeviceError::Kind::binaryNotFound);
            QCOMPARE(outcome.errorText(),
                     QStringLiteral("Bundled binary %1 not found. Reinstall Quorlin.").arg(name));
        }
    }

    void errorDescriptions()
    {
        QCOMPARE(MobileDeviceError::commandFailed(QStringLiteral("idevicepair"), QStringLiteral("boom"), 3)
                     .description(),
                 QStringLiteral("idevicepair exited with code 3: boom"));
        QCOMPARE(MobileDeviceError::pairingFailed(QStringLiteral("no")).description(),
                 QStringLiteral("Pairing failed: no"));
        QCOMPARE(MobileDeviceError::deviceNotConnected().description(),
                 QStringLiteral("iPhone is not connected via USB."));
        QCOMPARE(MobileDeviceError::backupCancelled().description(), QStringLiteral("Backup cancelled."));
        QCOMPARE(
            MobileDeviceError::commandFailed(QStringLiteral("idevicebackup2"), QString(), -1).description(),
            QStringLiteral("idevicebackup2 exited with code -1: "));
    }

    void captureModeReturnsOutputAndSetsLibraryPath()
    {
        FakeDeviceTools tools;
        tools.setOutput(QStringLiteral("idevice_id"), "first\nsecond\n", "a warning\n", 0);
        MobileDeviceService service(tools.folder());
        QCOMPARE(waitForTask(service.runTool(QStringLiteral("idevice_id"), {QStringLiteral("-l")})),
                 QStringLiteral("first\nsecond\n"));
        QCOMPARE(tools.calls(), (QList<QStringList>{{QStringLiteral("idevice_id"), QStringLiteral("-l")}}));
        QCOMPARE(tools.libraryPath(), tools.path(QStringLiteral("lib")));
        QVERIFY(!service.hasRegisteredProcess());
    }

    void captureModeFailures_data()
    {
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("description");
        QTest::newRow("boom") << QByteArray("ignored\n") << QByteArray("boom") << 3
                              << QStringLiteral("idevicepair exited with code 3: boom");
        QTest::newRow("no stderr") << QByteArray() << QByteArray() << 255
                                   << QStringLiteral("idevicepair exited with code 255: ");
        // Bytes that are not UTF-8 become replacement characters; the rest of the text stays.
        QTest::newRow("binary stderr") << QByteArray() << QByteArray("\xff\xfe oops") << 1
                                       << QStringLiteral("idevicepair exited with code 1: \uFFFD\uFFFD oops");
    }
    void captureModeFailures()
    {
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(int, exitStatus);
        QFETCH(QString, description);
        FakeDeviceTools tools;
        tools.setOutput(QStringLiteral("idevicepair.validate"), out, err, exitStatus);
        MobileDeviceService service(tools.folder());
        const ToolOutcome outcome = awaitOutcome(
            service.runTool(QStringLiteral("idevicepair"),
                            {QStringLiteral("-u"), QStringLiteral("X"), QStringLiteral("validate")}));
        QCOMPARE(outcome.kind, MobileDeviceError::Kind::commandFailed);
        QCOMPARE(outcome.exitCode, exitStatus);
        QCOMPARE(outcome.errorText(), description);
        QVERIFY(!service.hasRegisteredProcess());
    }

    // One bad byte no longer loses the whole output.
    void captureModeKeepsTextAroundInvalidBytes()
    {
        FakeDeviceTools tools;
        tools.setOutput(QStringLiteral("idevice_id"), QByteArray("\xff\xfe\x80 not text\nAAA\n", 17));
        MobileDeviceService service(tools.folder());
        QCOMPARE(waitForTask(service.runTool(QStringLiteral("idevice_id"), {QStringLiteral("-l")})),
                 QStringLiteral("\uFFFD\uFFFD\uFFFD not text\nAAA\n"));
    }

    // A tool that writes more than a pipe holds on both pipes must not stall.
    void captureModeReadsLargeOutputWhileRunning()
    {
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevice_id"), "flood 50000; exit 0\n");
        MobileDeviceService service(tools.folder());
        const ToolOutcome outcome =
            awaitOutcome(service.runTool(QStringLiteral("idevice_id"), {QStringLiteral("-l")}));
        QVERIFY(!outcome.error);
        QCOMPARE(outcome.value.count(QLatin1Char('\n')), 50000);
    }

    void streamingSplitsLines_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("last line without a line feed")
            << QByteArray("printf 'a\\nb'") << QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QTest::newRow("carriage return stays")
            << QByteArray("printf 'x\\r\\n'") << QStringList{QStringLiteral("x\r")};
        QTest::newRow("character split across writes")
            << QByteArray("split_utf8") << QStringList{QStringLiteral("Backing up café photos")};
        QTest::newRow("invalid bytes replaced")
            << QByteArray("garbage")
            << QStringList{QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD binary"),
                           QStringLiteral("\uFFFD\uFFFD overlong"), QStringLiteral("after the garbage")};
        QTest::newRow("empty lines") << QByteArray("printf '\\n\\n'") << QStringList{QString(), QString()};
        QTest::newRow("last line before exit")
            << QByteArray("say done; exit 0") << QStringList{QStringLiteral("done")};
    }
    void streamingSplitsLines()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, lines);
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevice_id"), script + "\nexit 0\n");
        MobileDeviceService service(tools.folder());
        LineSink sink;
        QCOMPARE(waitForTask(
                     service.runTool(QStringLiteral("idevice_id"), {QStringLiteral("-l")}, sink.handler())),
                 QString());
        QCOMPARE(sink.lines, lines);
    }

    void streamingReadsBothPipesCompletely()
    {
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevice_id"), "flood 20000; exit 4\n");
        MobileDeviceService service(tools.folder());
        LineSink sink;
        const ToolOutcome outcome = awaitOutcome(
            service.runTool(QStringLiteral("idevice_id"), {QStringLiteral("-l")}, sink.handler()));
        // The failure carries the end of standard error, in whole lines and bounded.
        const QString prefix = QStringLiteral("idevice_id exited with code 4: ");
        QVERIFY2(outcome.errorText().startsWith(prefix + QStringLiteral("error line that fills")),
                 qPrintable(outcome.errorText().left(200)));
        QVERIFY(outcome.errorText().size() <= prefix.size() + 2048);
        QCOMPARE(sink.lines.size(), 40000);
        QCOMPARE(sink.lines.count(
                     QStringLiteral("output line that fills the pipe quickly, again and again and again")),
                 20000);
    }

    void missingNotExecutableAndCrashingTools()
    {
        FakeDeviceTools tools;
        MobileDeviceService service(tools.folder());
        QFile::remove(tools.path(QStringLiteral("ideviceinfo")));
        ToolOutcome outcome = awaitOutcome(service.runTool(QStringLiteral("ideviceinfo"), {}));
        QCOMPARE(outcome.kind, MobileDeviceError::Kind::binaryNotFound);

        QFile::setPermissions(tools.path(QStringLiteral("idevicepair")),
                              QFile::ReadOwner | QFile::WriteOwner);
        outcome = awaitOutcome(service.runTool(QStringLiteral("idevicepair"), {}));
        QVERIFY(!outcome.kind);
        QCOMPARE(outcome.errorText(), QStringLiteral("Could not start idevicepair: Permission denied"));
        QVERIFY(!service.hasRegisteredProcess());

        tools.setScript(QStringLiteral("idevice_id"), "kill -SEGV $$\n");
        outcome = awaitOutcome(service.runTool(QStringLiteral("idevice_id"), {QStringLiteral("-l")}));
        QCOMPARE(outcome.kind, MobileDeviceError::Kind::commandFailed);
        QCOMPARE(outcome.exitCode, 11);
        QVERIFY(!service.hasRegisteredProcess());
    }

    void cancelEndsRunningTool_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::newRow("hanging") << QByteArray("say started; hang\n");
        QTest::newRow("ignores SIGTERM") << QByteArray("say started; ignore_term; hang\n");
        QTest::newRow("exits 0 on SIGTERM") << QByteArray("trap 'kill $!; exit 0' TERM; sleep 600 & wait\n");
    }
    void cancelEndsRunningTool()
    {
        QFETCH(QByteArray, script);
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevice_id"), script);
        MobileDeviceService service(tools.folder());
        service.setKillDelay(200ms);
        PendingOutcome pending(service.runTool(QStringLiteral("idevice_id"), {QStringLiteral("-l")}));
        QVERIFY(waitForCall(tools, QStringLiteral("idevice_id")));
        QVERIFY(QTest::qWaitFor([&] { return service.hasRegisteredProcess(); }, 5000));
        QTest::qWait(100); // let the script reach its wait
        service.cancelBackup();
        QVERIFY(pending.waitForFinished(20000));
        const ToolOutcome outcome = pending.result();
        QCOMPARE(outcome.kind, MobileDeviceError::Kind::backupCancelled);
        QCOMPARE(outcome.errorText(), QStringLiteral("Backup cancelled."));
        QVERIFY(!service.hasRegisteredProcess());
        QTRY_COMPARE(service.progress()->statusMessage(), QStringLiteral("Cancelling…"));
    }

    void closingEndsARunningToolWithItsHelpers()
    {
        FakeDeviceTools tools;
        const QString helperFile = tools.path(QStringLiteral("helper.pid"));
        tools.setScript(QStringLiteral("idevice_id"),
                        "sleep 600 & echo $! > '" + helperFile.toUtf8() + "'; say started; wait\n");
        std::optional<PendingOutcome> pending;
        {
            MobileDeviceService service(tools.folder());
            pending.emplace(service.runTool(QStringLiteral("idevice_id"), {QStringLiteral("-l")}));
            QVERIFY(QTest::qWaitFor(
                [&] { return QFileInfo(helperFile).size() > 0 && service.hasRegisteredProcess(); }, 10000));
        }
        QVERIFY(pending->waitForFinished(20000));
        QCOMPARE(pending->result().errorText(),
                 QStringLiteral("idevice_id was stopped because Quorlin is closing."));
        QFile file(helperFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const qint64 helper = file.readAll().trimmed().toLongLong();
        QVERIFY(helper > 0);
        // Gone, or a zombie waiting for a reaper that is not this test.
        QTRY_VERIFY_WITH_TIMEOUT(processHasEnded(helper), 10000);
    }

    void cancelWithoutToolChangesNothingVisible()
    {
        FakeDeviceTools tools;
        MobileDeviceService service(tools.folder());
        QSignalSpy spy(service.progress(), &BackupProgress::statusMessageChanged);
        service.cancelBackup();
        QTest::qWait(20);
        QCOMPARE(spy.count(), 0);
        QVERIFY(service.wasCancelled());
        // The next run starts with the flag reset and succeeds.
        QCOMPARE(waitForTask(service.runTool(QStringLiteral("idevice_id"), {QStringLiteral("-l")})),
                 QStringLiteral("00008110-000A1B2C3D4E5F60\n"));
        QVERIFY(!service.wasCancelled());
    }

    // Only a backup tool that targets this phone's own device folder is a stray of ours.
    void strayBackupToolsAreFoundByTheirTarget()
    {
        QTemporaryDir backups;
        const QString ours = backups.filePath(QStringLiteral("AAA"));
        const QString other = backups.filePath(QStringLiteral("BBB"));
        const auto startTool = [](QProcess &process, const QString &target) {
            // A shell blocked in "read" that names the tool and its target on its command line.
            process.start(QStringLiteral("/bin/sh"),
                          {QStringLiteral("-c"), QStringLiteral("read line"),
                           QStringLiteral("idevicebackup2"), QStringLiteral("backup"), QStringLiteral("-u"),
                           QStringLiteral("X"), target});
            return process.waitForStarted();
        };
        QProcess stray;
        QProcess elsewhere;
        QVERIFY(startTool(stray, ours + QStringLiteral("/")));
        QVERIFY(startTool(elsewhere, other));
        QCOMPARE(strayBackupTools(ours), (QList<qint64>{stray.processId()}));
        endStrayBackupTools(ours, 2s);
        QVERIFY(stray.waitForFinished(10000));
        QCOMPARE(stray.exitStatus(), QProcess::CrashExit);
        QCOMPARE(elsewhere.state(), QProcess::Running);
        QVERIFY(strayBackupTools(ours).isEmpty());
        elsewhere.kill();
        elsewhere.waitForFinished();
    }

    void lineHandlerFailureEndsTheRun()
    {
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevice_id"), "say first; say second; hang\n");
        MobileDeviceService service(tools.folder());
        service.setKillDelay(200ms);
        QStringList seen;
        const ToolOutcome outcome = awaitOutcome(service.runTool(
            QStringLiteral("idevice_id"), {QStringLiteral("-l")}, [&seen](const QString &line) {
                seen.append(line);
                throw quorlin::FileSystemError(QStringLiteral("cannot keep ") + line);
            }));
        QCOMPARE(outcome.errorText(), QStringLiteral("cannot keep first"));
        QCOMPARE(seen, QStringList{QStringLiteral("first")});
        QVERIFY(!service.hasRegisteredProcess());
    }

    // No phone (and normally no usbmuxd) here: the real tools fail clearly or list nothing.
    void realToolsListNoDeviceWithoutHanging()
    {
        QString folder = QFileInfo(QStringLiteral(QUORLIN_CLI_PATH)).absolutePath() +
                         QStringLiteral("/../share/quorlin/libimobiledevice");
        if (!QFileInfo::exists(folder + QStringLiteral("/idevice_id")))
            folder = QStringLiteral("/usr/bin");
        if (!QFileInfo::exists(folder + QStringLiteral("/idevice_id")))
            QSKIP("libimobiledevice-utils is not installed");
        MobileDeviceService service(folder);
        PendingOutcome pending(service.listDevices(), [](const QList<DeviceInfo> &devices) {
            return QString::number(devices.size());
        });
        if (!pending.waitForFinished(60000)) {
            service.cancelBackup();
            pending.waitForFinished();
            QFAIL("listing devices with the real tools did not finish");
        }
        const ToolOutcome outcome = pending.result();
        if (outcome.error) {
            QCOMPARE(outcome.kind, MobileDeviceError::Kind::commandFailed);
            QVERIFY2(outcome.error->startsWith(QStringLiteral("idevice_id exited with code ")),
                     qPrintable(outcome.errorText()));
            QVERIFY2(!outcome.standardError.trimmed().isEmpty(), qPrintable(outcome.errorText()));
        } else {
            QCOMPARE(outcome.value, QStringLiteral("0"));
        }
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestToolRunner)
#include "tst_toolrunner.moc"
