/*
 * Runs MobileDeviceService::runBackup end to end against FakeDeviceTools, whose per-test scripts
 * decide what the backup tool prints, writes and returns. The XDG data, config and cache variables
 * point into a temporary home before any test runs. Each test awaits the run through
 * PendingOutcome while the main thread's event loop delivers progress. It then checks the tool's
 * argument lists, the snapshot folders under deviceFolder(), the backup.log inside the snapshot,
 * and the BackupProgress changes captured by ProgressRecorder. Covered paths include the
 * messages-only setting and pruning, prompts, locked-device retries, failures that are not
 * retried, cancellation, leftover folders and refused identifiers.
 */
#include "common/testregistration.h"
#include "device/fakedevicetools.h"
#include "device/tooloutcome.h"

#include "common/waitfortask.h"
#include "device/backupoutput.h"
#include "device/backupstaging.h"
#include "device/mobiledeviceservice.h"
#include "sample/snapshotbuilder.h"
#include "support/preferences.h"
#include "support/supportfolders.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>

using namespace quorlin;
using namespace std::chrono_literals;

namespace {

// Device identifier used by every run unless a test passes another. deviceFolder is named after
// it, and the expected tool arguments pass it after -u.
const QString udid = QStringLiteral("00008110-000A1B2C3D4E5F60");
// Error description a run reports when cancelBackup ends it, whether during an attempt or during
// the wait between attempts.
const QString cancelled = QStringLiteral("Backup cancelled.");
// Script for one failing attempt: a start line, an error line with code 209, then exit status 1.
// needsUnlockRetry accepts that output, so the service waits and tries again, up to six attempts
// in all.
const QByteArray lockedAttempt =
    "say 'Starting backup...'\n"
    "warn 'ERROR: Could not start service com.apple.mobilebackup2: error code 209'\n"
    "exit 1\n";

QString deviceFolder()
{
    // Folder holding the snapshots for udid. The expected backup arguments end with this path.
    return backupsFolder() + QLatin1Char('/') + udid;
}

QStringList snapshotFolders()
{
    // QDir::Hidden is included, so dot-named working folders such as .working-1234 would also be
    // counted.
    return QDir(deviceFolder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
}

void setModified(const QString &path, const QDateTime &instant)
{
    // Both the access time and the modification time are set to whole seconds.
    // stagingLeftoversAreCleared and existingSnapshotFolderIsNeverReplaced rely on the
    // modification time to name a leftover folder.
    const timespec times[2] = {{instant.toSecsSinceEpoch(), 0}, {instant.toSecsSinceEpoch(), 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

QString readText(const QString &path)
{
    QFile file(path);
    // Returns empty text when the file can't be opened, so checks on a missing log fail by
    // comparison rather than by error.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every published change of the progress record, in the order the main thread saw them.
class ProgressRecorder {
public:
    // All four connections use m_context as their context object, so they go away with the
    // recorder and the lambdas never run on a destroyed this. Each value is read from the progress
    // object when the signal is handled, and booleans appear as 1 or 0, as in "running 1".
    explicit ProgressRecorder(BackupProgress *progress) : m_progress(progress)
    {
        QObject::connect(progress, &BackupProgress::percentChanged, &m_context,
                         [this] { events.append(QStringLiteral("percent %1").arg(m_progress->percent())); });
        QObject::connect(progress, &BackupProgress::statusMessageChanged, &m_context,
                         [this] { events.append(QStringLiteral("status ") + m_progress->statusMessage()); });
        QObject::connect(progress, &BackupProgress::awaitingUserActionChanged, &m_context, [this] {
            events.append(QStringLiteral("awaiting %1").arg(m_progress->awaitingUserAction()));
        });
        QObject::connect(progress, &BackupProgress::isRunningChanged, &m_context, [this] {
            events.append(QStringLiteral("running %1").arg(m_progress->isRunning()));
        });
    }
    QStringList events;

private:
    BackupProgress *m_progress;
    // Context object for the four connections; destroying it removes them.
    QObject m_context;
};

} // namespace

class TestBackupRun : public QObject {
    Q_OBJECT

private:
    // Temporary home whose data, config and cache subfolders stand in for the XDG folders during
    // the whole test case. It is removed when the test object is destroyed.
    QTemporaryDir m_home;

    // Awaits the backup while the main thread's loop delivers the progress.
    ToolOutcome run(MobileDeviceService &service, const QString &device = udid)
    {
        PendingOutcome pending(service.runBackup(device));
        // A run still going after 60 seconds is cancelled and awaited again, so the returned
        // outcome comes from a finished or cancelled run.
        if (!pending.waitForFinished(60000)) {
            service.cancelBackup();
            pending.waitForFinished();
            qWarning("the backup run did not finish in time");
        }
        // Spins the event loop briefly after completion, so progress changes queued near the end
        // reach any ProgressRecorder before the caller reads it.
        QTest::qWait(10);
        return pending.result();
    }

    // Fills the tools' template folder with a snapshot for udid. It holds a message attachment of
    // 4096 bytes, a notes database of 8192 bytes and a camera-roll photo of 16384 bytes, so
    // pruning has files both to keep and to delete.
    void writeTemplate(const FakeDeviceTools &tools)
    {
        sample::SnapshotBuilder builder(tools.templateFolder());
        sample::DeviceValues device;
        device.udid = udid;
        builder.setDevice(device);
        builder.addFile(QStringLiteral("MediaDomain"),
                        QStringLiteral("Library/SMS/Attachments/ab/11/GUID/IMG_0001.jpg"),
                        QByteArray(4096, 'j'));
        builder.addFile(QStringLiteral("HomeDomain"), QStringLiteral("Library/Notes/notes.sqlite"),
                        QByteArray(8192, 'n'));
        builder.addFile(QStringLiteral("CameraRollDomain"),
                        QStringLiteral("Media/DCIM/100APPLE/IMG_0002.HEIC"), QByteArray(16384, 'h'));
        builder.write();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Set before any service is built, so folders and preferences found through these
        // variables resolve under m_home.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("cache"))));
    }

    void init()
    {
        // Each test starts with no stored messages-only setting and no backups folder, so neither
        // snapshot counts nor the setting carry over between tests.
        preferences::remove(preferences::imessageOnlyBackupKey);
        QDir(backupsFolder()).removeRecursively();
    }

    void snapshotNameUsesLocalTime()
    {
        const QDateTime instant(QDate(2025, 3, 2), QTime(14, 5, 9, 700));
        // snapshotName formats in local time whatever the QDateTime's time spec: the UTC copy of
        // the same instant yields the same name, and the 700 milliseconds are dropped.
        QCOMPARE(snapshotName(instant), QStringLiteral("2025-03-02_14-05-09"));
        QCOMPARE(snapshotName(instant.toUTC()), QStringLiteral("2025-03-02_14-05-09"));
    }

    // An absent or non-Boolean setting behaves as enabled, and only an explicit false turns it
    // off. --sms-only is passed only when the tool accepts it. Pruning follows the setting alone,
    // so it still runs when the tool lacks the option.
    void successfulRunMakesASnapshot_data()
    {
        QTest::addColumn<QVariant>("storedSetting");
        QTest::addColumn<bool>("toolAcceptsSmsOnly");
        QTest::addColumn<bool>("expectSmsOnly");
        QTest::addColumn<bool>("expectPruning");
        QTest::newRow("setting absent, tool with the option") << QVariant() << true << true << true;
        QTest::newRow("setting absent, Debian's tool") << QVariant() << false << false << true;
        QTest::newRow("setting true") << QVariant(true) << true << true << true;
        QTest::newRow("setting not a Boolean") << QVariant(QStringLiteral("no")) << true << true << true;
        QTest::newRow("setting false") << QVariant(false) << true << false << false;
    }
    void successfulRunMakesASnapshot()
    {
        QFETCH(QVariant, storedSetting);
        QFETCH(bool, toolAcceptsSmsOnly);
        QFETCH(bool, expectSmsOnly);
        QFETCH(bool, expectPruning);
        // The setting is stored only for valid variants, so the absent rows really lack the key
        // that init removed.
        if (storedSetting.isValid())
            preferences::setValue(preferences::imessageOnlyBackupKey, storedSetting);
        FakeDeviceTools tools;
        tools.setAcceptsSmsOnly(toolAcceptsSmsOnly);
        writeTemplate(tools);
        MobileDeviceService service(tools.folder());
        ProgressRecorder recorder(service.progress());

        const ToolOutcome outcome = run(service);
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));

        // Expected order: backup, the optional --sms-only, --full, -u with the identifier, then
        // the device folder. Exactly one tool call is expected.
        QStringList expectedArguments{QStringLiteral("backup")};
        if (expectSmsOnly)
            expectedArguments << QStringLiteral("--sms-only");
        expectedArguments << QStringLiteral("--full") << QStringLiteral("-u") << udid << deviceFolder();
        QCOMPARE(tools.backupCalls(), (QList<QStringList>{expectedArguments}));

        const QStringList folders = snapshotFolders();
        QCOMPARE(folders.size(), 1);
        // The single new folder is named like 2025-03-02_14-05-09, and the outcome's value is its
        // full path.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d$"))
                    .match(folders[0])
                    .hasMatch());
        const QString snapshot = deviceFolder() + QLatin1Char('/') + folders[0];
        QCOMPARE(outcome.value, snapshot);
        QVERIFY(QFileInfo::exists(snapshot + QStringLiteral("/Manifest.db")));

        const QStringList log = readText(snapshot + QStringLiteral("/backup.log")).split(QLatin1Char('\n'));
        QVERIFY(log.contains(QStringLiteral("Backup Successful.")));
        // Bars are kept out of the saved log as well as the live log, while the success sentence
        // stays.
        QVERIFY(!log.contains(QStringLiteral("[==========          ] 50% Finished"))); // bars stay out
        if (expectPruning)
            QVERIFY2(log.last().startsWith(QStringLiteral("[pruner] deleted ")), qPrintable(log.last()));
        else
            QVERIFY(!log.join(QLatin1Char('\n')).contains(QStringLiteral("[pruner]")));

        // Expected progress sequence: running starts, the starting status, percents 12.5, 50 and
        // 100, the pruning status only when pruning runs, then running stops.
        QStringList expectedEvents{QStringLiteral("running 1"), QStringLiteral("status Starting backup..."),
                                   QStringLiteral("percent 12.5"), QStringLiteral("percent 50"),
                                   QStringLiteral("percent 100")};
        if (expectPruning)
            expectedEvents << QStringLiteral("status Pruning non-iMessage data...");
        expectedEvents << QStringLiteral("running 0");
        QCOMPARE(recorder.events, expectedEvents);
    }

    // Runs with the default setting, so the snapshot is pruned. A file is looked for at
    // snapshot/<first two characters of id>/<id>, with id from sample::fileIDFor.
    void prunedSnapshotKeepsOnlyMessages()
    {
        FakeDeviceTools tools;
        writeTemplate(tools);
        MobileDeviceService service(tools.folder());
        const ToolOutcome outcome = run(service);
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
        const QString snapshot = outcome.value;
        const auto stored = [&](const QString &domain, const QString &path) {
            const QString id = sample::fileIDFor(domain, path);
            return QFileInfo::exists(snapshot + QLatin1Char('/') + id.left(2) + QLatin1Char('/') + id);
        };
        // The message database and the attachment stay, while the notes and camera files go. The
        // summary must read 2 files deleted and 2 kept, with sizes in MB to one decimal.
        QVERIFY(stored(QStringLiteral("HomeDomain"), QStringLiteral("Library/SMS/sms.db")));
        QVERIFY(stored(QStringLiteral("MediaDomain"),
                       QStringLiteral("Library/SMS/Attachments/ab/11/GUID/IMG_0001.jpg")));
        QVERIFY(!stored(QStringLiteral("HomeDomain"), QStringLiteral("Library/Notes/notes.sqlite")));
        QVERIFY(
            !stored(QStringLiteral("CameraRollDomain"), QStringLiteral("Media/DCIM/100APPLE/IMG_0002.HEIC")));
        const QString log = readText(snapshot + QStringLiteral("/backup.log"));
        QVERIFY2(
            log.contains(QRegularExpression(QStringLiteral("\\[pruner\\] deleted 2 files \\(freed \\d+\\.\\d "
                                                           "MB\\), kept 2 files \\(\\d+\\.\\d MB\\)$"))),
            qPrintable(log));
    }

    // An encrypted snapshot is left untouched, and the log ends with the pruner's skip line.
    void encryptedSnapshotIsNotPruned()
    {
        FakeDeviceTools tools;
        sample::SnapshotBuilder(tools.templateFolder()).setEncrypted(true).write();
        MobileDeviceService service(tools.folder());
        const ToolOutcome outcome = run(service);
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
        QVERIFY(readText(outcome.value + QStringLiteral("/backup.log"))
                    .endsWith(QStringLiteral("\n[pruner] skipped: encrypted backup")));
    }

    // A pruning error doesn't fail the run: the last log line reports the failure, and the full
    // snapshot, including Status.plist, stays.
    void pruningFailureKeepsTheFullSnapshot()
    {
        FakeDeviceTools tools; // no template: the stand-in writes a folder without Manifest.db
        MobileDeviceService service(tools.folder());
        const ToolOutcome outcome = run(service);
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
        const QString last =
            readText(outcome.value + QStringLiteral("/backup.log")).split(QLatin1Char('\n')).last();
        QVERIFY2(last.startsWith(QStringLiteral("[pruner] failed: ")) &&
                     last.endsWith(QStringLiteral(" — snapshot preserved full")),
                 qPrintable(last));
        QVERIFY(QFileInfo::exists(outcome.value + QStringLiteral("/Status.plist")));
    }

    // The prompt sets the status before awaitingUserAction. When "progress 5" arrives, the percent
    // is published first, then awaiting and the status are cleared. Pruning is off, so no pruning
    // status appears between the cleared status and "running 0".
    void promptsAreShownUntilProgressResumes()
    {
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevicebackup2"), "say 'Please confirm on the device'\n"
                                                          "sleep 0.3\n"
                                                          "progress 5\n"
                                                          "write_snapshot\nexit 0\n");
        MobileDeviceService service(tools.folder());
        preferences::setImessageOnlyBackup(false);
        ProgressRecorder recorder(service.progress());
        const ToolOutcome outcome = run(service);
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
        QCOMPARE(recorder.events,
                 (QStringList{QStringLiteral("running 1"), QStringLiteral("status Starting backup..."),
                              QStringLiteral("status Confirm the backup prompt on your iPhone."),
                              QStringLiteral("awaiting 1"), QStringLiteral("percent 5"),
                              QStringLiteral("awaiting 0"), QStringLiteral("status "),
                              QStringLiteral("running 0")}));
    }

    // The first two attempts run the numbered scripts and fail with code 209, the second after
    // reaching 30%. The third call has no numbered script and succeeds, so three calls are made.
    // setRetryWait(0ms) removes the pause between attempts.
    void lockedPhoneIsRetried()
    {
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevicebackup2.1"), lockedAttempt);
        tools.setScript(QStringLiteral("idevicebackup2.2"), "progress 30\n" + lockedAttempt);
        writeTemplate(tools);
        MobileDeviceService service(tools.folder());
        service.setRetryWait(0ms);
        ProgressRecorder recorder(service.progress());
        const ToolOutcome outcome = run(service);
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
        QCOMPARE(tools.backupCalls().size(), 3);
        const QString wait = QStringLiteral("status Waiting for you to unlock your iPhone…");
        const QString restart = QStringLiteral("status Reconnecting to iPhone…");
        // Each of the two retries publishes the waiting status and then the reconnecting status
        // once.
        QCOMPARE(recorder.events.count(wait), 2);
        QCOMPARE(recorder.events.count(restart), 2);
        // The second attempt starts again from 0 and its progress is published afresh.
        const qsizetype firstRestart = recorder.events.indexOf(restart);
        QVERIFY(recorder.events.indexOf(QStringLiteral("percent 30"), firstRestart) > firstRestart);
        // A "percent 0" after the second attempt's 30 shows the percentage is reset before the
        // next attempt.
        QVERIFY(recorder.events.indexOf(QStringLiteral("percent 0"),
                                        recorder.events.indexOf(QStringLiteral("percent 30"))) > 0);
        QCOMPARE(recorder.events.last(), QStringLiteral("running 0"));
        // The log is kept across attempts.
        const QString log = readText(outcome.value + QStringLiteral("/backup.log"));
        // One log covers all attempts: both failed attempts' 209 lines are in it next to the final
        // success line.
        QCOMPARE(log.count(QStringLiteral("error code 209")), 2);
        QVERIFY(log.contains(QStringLiteral("Backup Successful.")));
    }

    // Every attempt fails as locked, so after six calls needsUnlockRetry refuses and the run fails
    // with commandFailed.
    void sixthLockedAttemptFails()
    {
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevicebackup2"), "write_partial\n" + lockedAttempt);
        MobileDeviceService service(tools.folder());
        service.setRetryWait(0ms);
        const ToolOutcome outcome = run(service);
        // The error's description is built from the tool's exit code and the last attempt's error
        // line.
        QCOMPARE(outcome.kind, MobileDeviceError::Kind::commandFailed);
        // The last attempt's own error line is the failure's detail.
        QCOMPARE(outcome.errorText(),
                 QStringLiteral("idevicebackup2 exited with code 1: ERROR: Could not start "
                                "service com.apple.mobilebackup2: error code 209"));
        QCOMPARE(tools.backupCalls().size(), 6);
        QVERIFY(!service.progress()->isRunning());
        // The failed run's output stays on disk as a snapshot folder; no log is written.
        const QStringList folders = snapshotFolders();
        QCOMPARE(folders.size(), 1);
        QVERIFY(QFileInfo::exists(deviceFolder() + QLatin1Char('/') + folders[0] +
                                  QStringLiteral("/partial.bin")));
        QVERIFY(!QFileInfo::exists(deviceFolder() + QLatin1Char('/') + folders[0] +
                                   QStringLiteral("/backup.log")));
        // What the failed screen shows is the unlock advice, not the tool's raw line.
        QCOMPARE(failureMessage(service.liveLog().wholeText() + QLatin1Char('\n') + outcome.errorText()),
                 QStringLiteral("Your iPhone is passcode-locked. Unlock it on the device, then try again."));
    }

    // Failures other than the locked-device pattern end the run after one call. The exit code is
    // reported as 255 for a plain failure and 11 for the crash row. It is -1 when the tool exits 0
    // but no folder named after the identifier appears under deviceFolder; that description names
    // the expected path.
    void otherFailuresAreNotRetried_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("description");
        QTest::newRow("lockdownd")
            << QByteArray("warn 'ERROR: Could not connect to lockdownd, error code -21'; exit 255\n") << 255
            << QStringLiteral("idevicebackup2 exited with code 255: ERROR: Could not connect to lockdownd, "
                              "error code -21");
        QTest::newRow("crash") << QByteArray("write_partial; progress 10; kill -SEGV $$\n") << 11
                               << QStringLiteral("idevicebackup2 exited with code 11: ");
        QTest::newRow("exit 0 without folder")
            << QByteArray("say 'Backup Successful.'; exit 0\n") << -1
            << QStringLiteral("idevicebackup2 exited with code -1: Expected snapshot not found at %1/%2")
                   .arg(deviceFolder(), udid);
    }
    void otherFailuresAreNotRetried()
    {
        QFETCH(QByteArray, script);
        QFETCH(int, exitCode);
        QFETCH(QString, description);
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevicebackup2"), script);
        MobileDeviceService service(tools.folder());
        service.setRetryWait(0ms);
        const ToolOutcome outcome = run(service);
        QCOMPARE(outcome.kind, MobileDeviceError::Kind::commandFailed);
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.errorText(), description);
        QCOMPARE(tools.backupCalls().size(), 1);
        QVERIFY(!service.progress()->isRunning());
        // In the -1 row the tool wrote nothing, so no snapshot folder may remain.
        if (exitCode == -1)
            QVERIFY(snapshotFolders().isEmpty());
    }

    // Bytes that are not text are replaced, never the whole line lost.
    void invalidBytesAreReplaced()
    {
        FakeDeviceTools tools;
        // The garbage and split_utf8 steps write lines with invalid bytes. The log must show
        // U+FFFD in their place, keep the rest of every line and the lines after them, and end
        // without a trailing newline.
        tools.setScript(QStringLiteral("idevicebackup2"), "garbage\nsplit_utf8\nwrite_snapshot\nexit 0\n");
        preferences::setImessageOnlyBackup(false);
        MobileDeviceService service(tools.folder());
        const ToolOutcome outcome = run(service);
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
        QCOMPARE(readText(outcome.value + QStringLiteral("/backup.log")),
                 QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD binary\n\uFFFD\uFFFD overlong\nafter the garbage\n"
                                "Backing up café photos"));
    }

    // The script ignores termination and hangs, so the tool does not exit on its own. The test
    // needs the run to end within 30 seconds after cancelBackup, with the kill delay set to 100
    // ms.
    void cancelDuringAnAttempt()
    {
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevicebackup2"),
                        "write_partial\nsay 'Receiving files'\nignore_term\nhang\n");
        MobileDeviceService service(tools.folder());
        service.setKillDelay(100ms);
        service.setRetryWait(0ms);
        PendingOutcome future(service.runBackup(udid));
        // Waits until the tool's line reaches the live log, so the cancel lands during a running
        // attempt rather than before it.
        QVERIFY(QTest::qWaitFor(
            [&] { return service.liveLog().lines().contains(QStringLiteral("Receiving files")); }, 30000));
        service.cancelBackup();
        QVERIFY(future.waitForFinished(30000));
        const ToolOutcome outcome = future.result();
        QCOMPARE(outcome.errorText(), cancelled);
        QCOMPARE(tools.backupCalls().size(), 1);
        QTRY_VERIFY(!service.progress()->isRunning());
        // After the run stops the status stays at "Cancelling…", and the partial output is kept as
        // one snapshot folder.
        QCOMPARE(service.progress()->statusMessage(), QStringLiteral("Cancelling…"));
        const QStringList folders = snapshotFolders();
        QCOMPARE(folders.size(), 1);
        QVERIFY(QFileInfo::exists(deviceFolder() + QLatin1Char('/') + folders[0] +
                                  QStringLiteral("/partial.bin")));
    }

    void cancelDuringAWait()
    {
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevicebackup2"), lockedAttempt);
        MobileDeviceService service(tools.folder());
        service.setRetryWait(10min); // only the cancellation can end this wait
        PendingOutcome future(service.runBackup(udid));
        // The waiting status and awaitingUserAction show the run is between attempts when it is
        // cancelled. Only the one failing call has been made.
        QTRY_COMPARE_WITH_TIMEOUT(service.progress()->statusMessage(),
                                  QStringLiteral("Waiting for you to unlock your iPhone…"), 30000);
        QVERIFY(service.progress()->awaitingUserAction());
        service.cancelBackup();
        QVERIFY(future.waitForFinished(30000));
        QCOMPARE(future.result().errorText(), cancelled);
        QCOMPARE(tools.backupCalls().size(), 1);
        QTRY_VERIFY(!service.progress()->isRunning());
    }

    // A device listing during the run neither takes over the cancellation nor swallows it.
    void listingDuringARunKeepsTheBackupCancellable()
    {
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevicebackup2"), "say 'Receiving files'\nhang\n");
        MobileDeviceService service(tools.folder());
        PendingOutcome future(service.runBackup(udid));
        QVERIFY(QTest::qWaitFor(
            [&] { return service.liveLog().lines().contains(QStringLiteral("Receiving files")); }, 30000));
        // waitForTask runs listDevices to completion in a nested loop while the backup is still
        // running. cancelBackup afterwards must still end the backup with the cancelled error.
        QCOMPARE(waitForTask(service.listDevices()).size(), 1);
        service.cancelBackup();
        QVERIFY(future.waitForFinished(30000));
        QCOMPARE(future.result().errorText(), cancelled);
    }

    void missingToolFailsTheRun()
    {
        FakeDeviceTools tools;
        // Deleting the backup tool makes the run fail with the reinstall message, and "running 0"
        // is still the last progress event.
        QFile::remove(tools.path(QStringLiteral("idevicebackup2")));
        MobileDeviceService service(tools.folder());
        ProgressRecorder recorder(service.progress());
        const ToolOutcome outcome = run(service);
        QCOMPARE(outcome.errorText(),
                 QStringLiteral("Bundled binary idevicebackup2 not found. Reinstall Quorlin."));
        QCOMPARE(recorder.events.last(), QStringLiteral("running 0"));
    }

    // Working leftovers go; tool output an earlier run left behind is kept as a dated snapshot.
    void stagingLeftoversAreCleared()
    {
        FakeDeviceTools tools;
        preferences::setImessageOnlyBackup(false);
        // A .working- staging folder left behind must be deleted by the next run.
        QDir().mkpath(deviceFolder() + QStringLiteral("/.working-1234/x"));
        // A folder named after the identifier counts as output of an earlier run. It is renamed to
        // the snapshot name of its modification time, set just below, and its stale contents move
        // with it.
        const QString leftOver = deviceFolder() + QLatin1Char('/') + udid;
        QDir().mkpath(leftOver + QStringLiteral("/stale"));
        setModified(leftOver, QDateTime(QDate(2021, 5, 6), QTime(10, 0, 0)));
        QDir().mkpath(deviceFolder() + QStringLiteral("/2020-01-01_00-00-00"));
        MobileDeviceService service(tools.folder());
        const ToolOutcome outcome = run(service);
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
        QStringList folders = snapshotFolders();
        // Three folders, sorted by name: the dated folder already there, the renamed leftover, and
        // the new snapshot. The stale content went with the leftover, not into the new run.
        QCOMPARE(folders.size(), 3);
        QCOMPARE(folders[0], QStringLiteral("2020-01-01_00-00-00"));
        QCOMPARE(folders[1], QStringLiteral("2021-05-06_10-00-00"));
        QVERIFY(QFileInfo::exists(deviceFolder() + QStringLiteral("/2021-05-06_10-00-00/stale")));
        QVERIFY(!QFileInfo::exists(outcome.value + QStringLiteral("/stale")));
        QVERIFY(!QFileInfo::exists(deviceFolder() + QStringLiteral("/.working-1234")));
    }

    // A snapshot folder that already exists is never replaced: a run whose name is taken (two runs
    // in one second, or a clock set back) takes the next free second and still succeeds.
    void existingSnapshotFolderIsNeverReplaced()
    {
        FakeDeviceTools tools;
        preferences::setImessageOnlyBackup(false);
        const QDateTime now = QDateTime::currentDateTime();
        QStringList taken;
        // Takes the names for the next 30 seconds, each with a marker file, so the run's own
        // second is already taken and it must move past them without touching any marker.
        for (int second = 0; second < 30; ++second) {
            taken << snapshotName(now.addSecs(second));
            const QString folder = deviceFolder() + QLatin1Char('/') + taken.last();
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/keep.txt"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("earlier run");
        }
        MobileDeviceService service(tools.folder());
        const ToolOutcome outcome = run(service);
        QVERIFY2(!outcome.error, qPrintable(outcome.errorText()));
        for (const QString &folder : taken)
            QCOMPARE(readText(deviceFolder() + QLatin1Char('/') + folder + QStringLiteral("/keep.txt")),
                     QStringLiteral("earlier run"));
        // The fixed-width names sort in time order, so the largest dated name is the run's new
        // snapshot. There must be exactly one more than the taken names, and the new one must not
        // be among them.
        const QStringList made = snapshotFolders().filter(QRegularExpression(QStringLiteral("^\\d{4}-")));
        QCOMPARE(made.size(), taken.size() + 1);
        const QString fresh = *std::max_element(made.begin(), made.end());
        QVERIFY(!taken.contains(fresh));
        QVERIFY(
            QFileInfo::exists(deviceFolder() + QLatin1Char('/') + fresh + QStringLiteral("/Status.plist")));
        // After success, no folder named after the identifier is left behind.
        QVERIFY(!QFileInfo::exists(deviceFolder() + QLatin1Char('/') + udid));

        // Output a failed run left behind is kept as a snapshot named by its date, never deleted.
        const QString output = deviceFolder() + QLatin1Char('/') + udid;
        QDir().mkpath(output);
        QFile status(output + QStringLiteral("/Status.plist"));
        QVERIFY(status.open(QIODevice::WriteOnly));
        status.close();
        // The second run, on the same service, renames this leftover to the name of its
        // modification time and also succeeds.
        setModified(output, QDateTime(QDate(2022, 1, 2), QTime(3, 4, 5)));
        const ToolOutcome next = run(service);
        QVERIFY2(!next.error, qPrintable(next.errorText()));
        QVERIFY(QFileInfo::exists(deviceFolder() + QStringLiteral("/2022-01-02_03-04-05/Status.plist")));
    }

    // Path-like and empty identifiers are refused before any work starts. Each run returns an
    // error, yet no progress event is published, the tool is never called, and no folder appears
    // outside the backups folder.
    void unsafeDeviceIdentifierIsRefused()
    {
        FakeDeviceTools tools;
        MobileDeviceService service(tools.folder());
        ProgressRecorder recorder(service.progress());
        for (const QString &device : {QStringLiteral("../escape"), QStringLiteral(".."), QString()}) {
            const ToolOutcome outcome = run(service, device);
            QVERIFY(outcome.error);
        }
        QVERIFY(recorder.events.isEmpty());
        QVERIFY(tools.backupCalls().isEmpty());
        QVERIFY(!QFileInfo::exists(backupsFolder() + QStringLiteral("/../escape")));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestBackupRun)
#include "tst_backuprun.moc"
