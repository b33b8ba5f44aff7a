/*
 * Runs the built quorlin-cli binary as a child process for its devices, pair and backup commands.
 * FakeDeviceTools supplies a folder of scripted device tools, which each test passes through
 * --tools-folder. Each test sets tool outputs or scripts and runs the CLI through cli(), which
 * points the XDG data, config and cache folders into m_home and selects Qt's offscreen platform.
 * It then checks the exit code, standard output, standard error and, where order matters, the tool
 * calls the fake recorded. ctrlCCancelsTheBackup uses start() instead, because it must signal the
 * running process rather than wait for it to end. The exit codes checked are 0 for success, 1 for
 * a failed command, 2 for a usage error and 130 after SIGINT.
 */
#include "device/fakedevicetools.h"
#include "common/clirunner.h"
#include "common/testregistration.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <csignal>

namespace {

// When idevice_id output is left unset, the single device listed carries this identifier, as
// devicesAsJson checks; the pair and backup tests address that device by it.
const QString udid = QStringLiteral("00008110-000A1B2C3D4E5F60");

// Decoded result of one finished run. exitCode starts at -1, but cli() always copies the run's own
// code into it.
struct CliResult {
    int exitCode = -1;
    QString out;
    QString err;
};

} // namespace

// quorlin-cli devices and backup as a user runs them, against the stand-in device tools.
class TestCliDevice : public QObject {
    Q_OBJECT

private:
    // Scratch home whose data, config and cache subfolders replace the user's XDG folders, so
    // backups land here. It lives as long as the test object, so every test in the class shares
    // it.
    QTemporaryDir m_home;

    // The system environment with the same XDG and platform overrides that cli() passes, for tests
    // that drive QProcess themselves. The offscreen platform lets Qt start without a display.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }

    // Starts the CLI without waiting for it. Extra variables are inserted after the defaults, so a
    // repeated name overrides them. The caller must wait for the process, signal it and read its
    // output.
    void start(QProcess &process, const QStringList &arguments,
               const QList<std::pair<QString, QString>> &variables = {}) const
    {
        QProcessEnvironment env = environment();
        for (const auto &[name, value] : variables)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QUORLIN_CLI_PATH), arguments);
    }

    // Blocking run through runCli with the same four overrides as environment(), and the extra
    // variables appended after them. Both output streams are decoded as UTF-8.
    CliResult cli(const QStringList &arguments, const QList<std::pair<QString, QString>> &variables = {}) const
    {
        quorlin::testing::EnvironmentVariables all{
            {QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data"))},
            {QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config"))},
            {QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache"))},
            {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}};
        all += variables;
        const quorlin::testing::CliRun run = quorlin::testing::runCli(arguments, all);
        return {run.exitCode, QString::fromUtf8(run.out), QString::fromUtf8(run.err)};
    }

private slots:
    // Two devices, AAA and BBB. The validate script exits 1 only when $udid is BBB, so the table
    // should end with yes on AAA's line and no on BBB's, under a header line that starts with
    // UDID.
    void devicesAsTable()
    {
        FakeDeviceTools tools;
        tools.setOutput(QStringLiteral("idevice_id"), "AAA\nBBB\n");
        tools.setScript(QStringLiteral("idevicepair.validate"), "[ \"$udid\" = BBB ] && exit 1; exit 0\n");
        const CliResult result =
            cli({QStringLiteral("devices"), QStringLiteral("--tools-folder"), tools.folder()});
        QCOMPARE(result.exitCode, 0);
        // trimmed() drops the final newline, so the split gives exactly the header plus one line
        // per device.
        const QStringList lines = result.out.trimmed().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3);
        QVERIFY(lines[0].startsWith(QStringLiteral("UDID")));
        QVERIFY(lines[1].startsWith(QStringLiteral("AAA")) &&
                lines[1].contains(QStringLiteral("Test iPhone")));
        QVERIFY(lines[1].endsWith(QStringLiteral("yes")));
        QVERIFY(lines[2].endsWith(QStringLiteral("no")));
    }

    void devicesAsJson()
    {
        FakeDeviceTools tools;
        // A name with a typographic apostrophe checks that non-ASCII text passes through the tool
        // output and the JSON writer unchanged.
        tools.setOutput(QStringLiteral("ideviceinfo.DeviceName"), "Anna’s iPhone\n");
        const CliResult result = cli({QStringLiteral("devices"), QStringLiteral("--json"),
                                      QStringLiteral("--tools-folder"), tools.folder()});
        QCOMPARE(result.exitCode, 0);
        const QJsonArray devices = QJsonDocument::fromJson(result.out.toUtf8()).array();
        QCOMPARE(devices.size(), 1);
        const QJsonObject device = devices[0].toObject();
        // QJsonObject::keys() returns its keys sorted, so this pins the exact set of five fields,
        // not their order in the printed text.
        QCOMPARE(device.keys(), (QStringList{QStringLiteral("deviceName"), QStringLiteral("iosVersion"),
                                             QStringLiteral("isPaired"), QStringLiteral("productType"),
                                             QStringLiteral("udid")}));
        QCOMPARE(device[QStringLiteral("udid")].toString(), udid);
        QCOMPARE(device[QStringLiteral("deviceName")].toString(), QStringLiteral("Anna’s iPhone"));
        QCOMPARE(device[QStringLiteral("productType")].toString(), QStringLiteral("iPhone14,2"));
        QCOMPARE(device[QStringLiteral("iosVersion")].toString(), QStringLiteral("17.4"));
        QCOMPARE(device[QStringLiteral("isPaired")].toBool(), true);
    }

    // An empty device list is not an error. The text form prints guidance and exits 0, and the
    // JSON form prints an empty array spread over two lines.
    void noDevices_data()
    {
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("output");
        QTest::newRow("text") << QStringList()
                              << QStringLiteral("No iPhone found. Connect it with a USB cable and unlock it.\n");
        QTest::newRow("json") << QStringList{QStringLiteral("--json")} << QStringLiteral("[\n]\n");
    }
    void noDevices()
    {
        QFETCH(QStringList, options);
        QFETCH(QString, output);
        FakeDeviceTools tools;
        tools.setOutput(QStringLiteral("idevice_id"), "");
        const CliResult result =
            cli(QStringList{QStringLiteral("devices"), QStringLiteral("--tools-folder"), tools.folder()} +
                options);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, output);
    }

    // Without the phone service's socket nothing is plugged in; a network address leaves the
    // tool's own error.
    void devicesFailure_data()
    {
        QTest::addColumn<QString>("socketAddress");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        // An unreachable UNIX socket path: the tool's failure is taken as no device, giving exit 0
        // and an empty stderr.
        QTest::newRow("no socket") << QStringLiteral("UNIX:/nonexistent/usbmuxd") << 0
                                   << QStringLiteral("No iPhone found. Connect it with a USB cable and unlock it.\n")
                                   << QString();
        // A TCP address: the same failure is reported with the tool's code 255 and its stderr
        // text, giving exit 1 and an empty stdout.
        QTest::newRow("network address")
            << QStringLiteral("127.0.0.1:27015") << 1 << QString()
            << QStringLiteral("idevice_id exited with code 255: ERROR: Unable to retrieve device list!\n\n");
    }
    void devicesFailure()
    {
        QFETCH(QString, socketAddress);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        FakeDeviceTools tools;
        // idevice_id fails identically in both rows, so only USBMUXD_SOCKET_ADDRESS decides how
        // the CLI reads the failure.
        tools.setOutput(QStringLiteral("idevice_id"), "", "ERROR: Unable to retrieve device list!\n", 255);
        const CliResult result = cli({QStringLiteral("devices"), QStringLiteral("--tools-folder"), tools.folder()},
                                     {{QStringLiteral("USBMUXD_SOCKET_ADDRESS"), socketAddress}});
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.out, out);
        QCOMPARE(result.err, err);
    }

    void pairCommand_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QByteArray>("pairScript");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message");
        // An empty pairScript leaves the fake tools' own pair behaviour in place, which this row
        // expects to succeed.
        QTest::newRow("paired") << udid << QByteArray() << 0
                                << QStringLiteral("Paired: the iPhone trusts this computer.");
        // The script writes the trust request to stderr and exits 2. Only the start of the tool's
        // text is matched, after the CLI's Details prefix.
        QTest::newRow("trust pending")
            << udid
            << QByteArray("warn 'ERROR: Please accept the trust dialog on the screen of device X'; exit 2\n") << 1
            << QStringLiteral("Details: Pairing failed: ERROR: Please accept the trust dialog");
        // An unknown identifier fails before any pair call, and the message lists each connected
        // device by name with its UDID in parentheses.
        QTest::newRow("unknown device") << QStringLiteral("ZZZ") << QByteArray() << 1
                                        << QStringLiteral("No iPhone with the identifier ZZZ is connected. "
                                                          "Connected: Test iPhone (%1).")
                                               .arg(udid);
    }
    void pairCommand()
    {
        QFETCH(QString, device);
        QFETCH(QByteArray, pairScript);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        FakeDeviceTools tools;
        if (!pairScript.isEmpty())
            tools.setScript(QStringLiteral("idevicepair.pair"), pairScript);
        const CliResult result =
            cli({QStringLiteral("pair"), device, QStringLiteral("--tools-folder"), tools.folder()});
        QCOMPARE(result.exitCode, exitCode);
        // The message may come on either stream, so both are searched, and the combined text is
        // printed if the check fails.
        QVERIFY2((result.out + result.err).contains(message), qPrintable(result.out + result.err));
        // Exactly one pair call for the known device and none for the unknown one, counted over
        // the argument lists recorded for idevicepair.
        QCOMPARE(tools.callsOf(QStringLiteral("idevicepair")).count(
                     {QStringLiteral("-u"), udid, QStringLiteral("pair")}),
                 device == udid ? 1 : 0);
    }

    // A phone that does not trust this computer yet is paired before its backup.
    void backupPairsAnUntrustedPhoneFirst()
    {
        FakeDeviceTools tools;
        // validate fails with exit 1 and an error text, which the CLI must read as a phone that is
        // not paired yet.
        tools.setOutput(QStringLiteral("idevicepair.validate"), "", "ERROR: not paired\n", 1);
        const CliResult result =
            cli({QStringLiteral("backup"), udid, QStringLiteral("--tools-folder"), tools.folder()});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(QStringLiteral("does not trust this computer yet")));
        const QList<QStringList> calls = tools.calls();
        qsizetype pairAt = -1;
        qsizetype backupAt = -1;
        // Keeps the last index of each kind of call. The final check needs both calls to have
        // happened, with the pair strictly before idevicebackup2 backup.
        for (qsizetype index = 0; index < calls.size(); ++index) {
            if (calls[index] == QStringList{QStringLiteral("idevicepair"), QStringLiteral("-u"), udid,
                                             QStringLiteral("pair")})
                pairAt = index;
            if (calls[index].value(0) == QLatin1String("idevicebackup2") &&
                calls[index].value(1) == QLatin1String("backup"))
                backupAt = index;
        }
        QVERIFY(pairAt >= 0 && backupAt > pairAt);
    }

    void backupOfAPhoneThatIsNotConnected()
    {
        // No tool setup is needed: ZZZ is not among the listed devices, so the command must stop
        // with exit 1 before any backup call.
        FakeDeviceTools tools;
        const CliResult result =
            cli({QStringLiteral("backup"), QStringLiteral("ZZZ"), QStringLiteral("--tools-folder"), tools.folder()});
        QCOMPARE(result.exitCode, 1);
        QVERIFY2(result.err.startsWith(QStringLiteral("No iPhone with the identifier ZZZ is connected.")),
                 qPrintable(result.err));
        QVERIFY(tools.backupCalls().isEmpty());
    }

    void usageErrorsExitWithTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // One row for each of the ten subcommands, each given an unknown option. Every one must
        // exit 2 and name the option on stderr.
        for (const QString &command : {QStringLiteral("devices"), QStringLiteral("backup"), QStringLiteral("pair"),
                                       QStringLiteral("backups"), QStringLiteral("prune"), QStringLiteral("feedback"),
                                       QStringLiteral("chats"), QStringLiteral("messages"), QStringLiteral("export"),
                                       QStringLiteral("sample-backup")})
            QTest::newRow(qPrintable(command)) << QStringList{command, QStringLiteral("--no-such-option")};
    }
    void usageErrorsExitWithTwo()
    {
        QFETCH(QStringList, arguments);
        // No --tools-folder is passed, so the failure has to come from option parsing before any
        // device tool is needed.
        const CliResult result = cli(arguments);
        QCOMPARE(result.exitCode, 2);
        QVERIFY2(result.err.contains(QStringLiteral("no-such-option")), qPrintable(result.err));
    }

    void helpDocumentsTheToolsFolder_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("devices") << QStringLiteral("devices");
        QTest::newRow("backup") << QStringLiteral("backup");
    }
    void helpDocumentsTheToolsFolder()
    {
        QFETCH(QString, command);
        const CliResult result = cli({command, QStringLiteral("--help")});
        QCOMPARE(result.exitCode, 0);
        QVERIFY2(result.out.contains(QStringLiteral("--tools-folder <dir>")), qPrintable(result.out));
        // The option's help must also mark it as a testing aid.
        QVERIFY(result.out.contains(QStringLiteral("Testing aid")));
    }

    void backupShowsProgressAndSavesTheSnapshot()
    {
        FakeDeviceTools tools;
        // The script prints a confirm request, pauses, reports progress at 0, 25.5, 50 and 100,
        // writes the snapshot the CLI looks for, and exits 0.
        tools.setScript(QStringLiteral("idevicebackup2"), "say 'Please confirm on the device'\nsleep 0.3\n"
                                                          "progress 0 25.5 50 100\nwrite_snapshot\nexit 0\n");
        const CliResult result =
            cli({QStringLiteral("backup"), udid, QStringLiteral("--tools-folder"), tools.folder()});
        QVERIFY2(result.exitCode == 0, qPrintable(result.err));
        QVERIFY(result.out.contains(QStringLiteral("Starting backup...\n")));
        // The tool's confirm request must reach the user rewritten as an instruction line.
        QVERIFY(result.out.contains(
            QStringLiteral(">>> Action needed on your iPhone: Confirm the backup prompt on your iPhone.\n")));
        // 25.5 is shown as 25, right after the closing bracket and its padding, followed by
        // elapsed and remaining times as two-digit pairs.
        QVERIFY2(result.out.contains(QRegularExpression(
                     QStringLiteral("\\] +25%  elapsed \\d\\d:\\d\\d  remaining \\d\\d:\\d\\d\\n"))),
                 qPrintable(result.out));
        // At 100 the bar is filled with exactly 30 hash signs.
        QVERIFY(result.out.contains(QRegularExpression(QStringLiteral("\\[#{30}\\] 100%  elapsed "))));
        QVERIFY(result.out.contains(QStringLiteral("Pruning non-iMessage data...\n")));
        // Anchored at the end, so the save line must be the last output line. Its path must lie
        // under data/Quorlin/Backups/<udid>/ in m_home.
        const QRegularExpressionMatch saved =
            QRegularExpression(QStringLiteral("Backup saved to (.+)\\n$")).match(result.out);
        QVERIFY2(saved.hasMatch(), qPrintable(result.out));
        QVERIFY(saved.captured(1).startsWith(m_home.filePath(QStringLiteral("data/Quorlin/Backups/")) + udid +
                                             QLatin1Char('/')));
        // The saved snapshot folder must also contain backup.log.
        QVERIFY(QFileInfo::exists(saved.captured(1) + QStringLiteral("/backup.log")));
    }

    void backupFailures_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QString>("message");
        // A known lockdownd error gets a plain-language explanation, followed by a Details line
        // with the tool's exit code and text.
        QTest::newRow("explained by the log")
            << QByteArray("warn 'ERROR: Could not connect to lockdownd, error code -21'\nexit 255\n")
            << QStringLiteral("iPhone disconnected or sleeping. Reconnect, unlock it, then try again.\n"
                              "Details: idevicebackup2 exited with code 255: ERROR: Could not connect to lockdownd, "
                              "error code -21\n");
        // The tool claims success but writes no snapshot, so the CLI reports code -1 and the path
        // it expected: the backups folder, then <udid>/<udid>.
        QTest::newRow("description")
            << QByteArray("say 'Backup Successful.'\nexit 0\n")
            << QStringLiteral("idevicebackup2 exited with code -1: Expected snapshot not found at %1/%2\n")
                   .arg(m_home.filePath(QStringLiteral("data/Quorlin/Backups/")) + udid, udid);
    }
    void backupFailures()
    {
        QFETCH(QByteArray, script);
        QFETCH(QString, message);
        FakeDeviceTools tools;
        tools.setScript(QStringLiteral("idevicebackup2"), script);
        const CliResult result =
            cli({QStringLiteral("backup"), udid, QStringLiteral("--tools-folder"), tools.folder()});
        QCOMPARE(result.exitCode, 1);
        // endsWith lets the CLI print other lines before the failure text.
        QVERIFY2(result.err.endsWith(message), qPrintable(result.err));
    }

    void backupNeedsOneUdid()
    {
        // A missing UDID argument is a usage error: exit 2, with UDID named in the message.
        const CliResult result = cli({QStringLiteral("backup")});
        QCOMPARE(result.exitCode, 2);
        QVERIFY(result.err.contains(QStringLiteral("UDID")));
    }

    void ctrlCCancelsTheBackup()
    {
        FakeDeviceTools tools;
        // write_partial leaves a half-written backup and hang keeps the tool running, so the CLI
        // is still mid-backup when SIGINT arrives.
        tools.setScript(QStringLiteral("idevicebackup2"), "write_partial\nsay 'Receiving files'\nhang\n");
        QProcess process;
        start(process, {QStringLiteral("backup"), udid, QStringLiteral("--tools-folder"), tools.folder()});
        QVERIFY(process.waitForStarted());
        // Waits up to 60 s until the fake tool has recorded a backup call, which shows that the
        // CLI has launched it.
        QVERIFY(QTest::qWaitFor([&] { return !tools.backupCalls().isEmpty(); }, 60000));
        QTest::qWait(200);
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(30000));
        // NormalExit with code 130 (128 plus SIGINT's 2) means the CLI caught the signal and
        // exited by itself rather than being terminated by it.
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 130);
        QVERIFY(
            QString::fromUtf8(process.readAllStandardError()).contains(QStringLiteral("Backup cancelled.")));
        // The cancel notice goes to stdout while the final outcome goes to stderr.
        QVERIFY(QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("Cancelling…")));
    }
};

// The test registration macro supplies this executable's main for the class.
QUORLIN_TEST_GUILESS_MAIN(TestCliDevice)
#include "tst_clidevice.moc"
