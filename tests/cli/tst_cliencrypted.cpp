/*
 * Runs quorlin-cli against two sample backups made once in initTestCase, one plain and one
 * encrypted with password. It checks that every read of the encrypted one matches the plain one
 * and leaves no decrypted copy behind. run() pipes the password on standard input and points the
 * XDG cache and data folders into m_home. It also removes XDG_RUNTIME_DIR, so decrypted files fall
 * back to the cache folder that verifyNoPlaintextLeft() inspects. Other tests cover refusal on
 * missing or wrong passwords, the terminal prompt and relative snapshot paths. When the CLI is
 * built with QUORLIN_TEST_HOOKS, they also cover removal of decrypted files on quit signals and at
 * the next start after SIGKILL.
 */
#include "backup/backupmanifestencryption.h"
#include "common/clirunner.h"
#include "common/fingerprint.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <unistd.h>

namespace {

using quorlin::testing::fingerprint;

using Run = quorlin::testing::CliRun;

// A non-ASCII password tests the UTF-8 handling. Each test input is built from it, varying only
// the line ending or adding a leading space.
const QString password = QStringLiteral("open sesame ✓");

// The files of an export, by their path inside it: a file export is one entry.
QMap<QString, QByteArray> exportContent(const QString &path)
{
    // fingerprint keys are full paths. Rewriting them relative to path makes two exports in
    // different folders comparable.
    QMap<QString, QByteArray> relative;
    const QMap<QString, QByteArray> files = fingerprint(path);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        relative.insert(QDir(path).relativeFilePath(it.key()), it.value());
    return relative;
}

using quorlin::testing::readFile;

} // namespace

class TestCliEncrypted : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Folder of the plain sample snapshot, taken from sample-backup's stdout.
    QString m_plain;
    // Folder of the encrypted sample, made with password.
    QString m_locked;

    // This home's folders, and no memory-backed folder: plaintext goes to the cache folder.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        // The hold tests put XDG_RUNTIME_DIR back, pointing at a temporary folder of their own.
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        return environment;
    }

    // quorlin-cli with `input` on its standard input (a pipe, never a terminal).
    Run run(const QStringList &arguments, const QByteArray &input = {}, const QString &workingFolder = {})
    {
        QProcess process;
        process.setProcessEnvironment(environment());
        if (!workingFolder.isEmpty())
            process.setWorkingDirectory(workingFolder);
        process.start(QStringLiteral(QUORLIN_CLI_PATH), arguments);
        // The input is written and the channel closed, so the program sees end of input after it.
        // An empty input gives end of input at once.
        process.write(input);
        process.closeWriteChannel();
        Run result;
        // After 120 s the process is killed, and the result is returned untouched, with no output
        // captured.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        // A crash maps to -1, so it never equals an expected exit code.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    QString decryptedFolder() const
    {
        // The cache subfolder where, with XDG_RUNTIME_DIR absent, each run's decrypted sessions
        // are expected.
        return m_home.filePath(QStringLiteral("cache/com.quorlin.mac/decrypted"));
    }

    // The files below a folder of plaintext sessions, less the sessions' lock files.
    static QStringList plaintextFiles(const QString &root)
    {
        QStringList files;
        // QDir::Hidden catches dot-files too, so only files named exactly .lock are left out.
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QFileInfo(path).fileName() != QLatin1String(".lock"))
                files << path;
        }
        return files;
    }

    // No plaintext outlives a run.
    void verifyNoPlaintextLeft() const
    {
        const QDir folder(decryptedFolder());
        // A missing folder and an empty one both pass.
        QVERIFY(!folder.exists() ||
                folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

private slots:
    void initTestCase()
    {
        const QString backups = m_home.filePath(QStringLiteral("backups"));
        // sample-backup prints the created snapshot folder on stdout, and trimmed() drops the
        // newline.
        const Run plain = run({"sample-backup", "--into", backups, "--udid", "PLAIN"});
        QCOMPARE(plain.exitCode, 0);
        m_plain = QString::fromUtf8(plain.out).trimmed();
        const Run locked =
            run({"sample-backup", "--into", backups, "--udid", "LOCKED", "--encrypted", password});
        QCOMPARE(locked.exitCode, 0);
        m_locked = QString::fromUtf8(locked.out).trimmed();
        // Only LOCKED may be marked encrypted. Otherwise the later equality checks would compare
        // two plain backups and prove nothing.
        QVERIFY(quorlin::isBackupEncrypted(m_locked + "/Manifest.plist"));
        QVERIFY(!quorlin::isBackupEncrypted(m_plain + "/Manifest.plist"));
    }

    void listsWhatThePlainSampleLists_data()
    {
        QTest::addColumn<QByteArray>("input");
        // Each of the three line endings must be removed, leaving the same password.
        QTest::newRow("line feed") << (password.toUtf8() + "\n");
        QTest::newRow("CR LF") << (password.toUtf8() + "\r\n");
        QTest::newRow("no line end") << password.toUtf8();
    }
    void listsWhatThePlainSampleLists()
    {
        QFETCH(QByteArray, input);
        // A fingerprint before and after the run shows that reading decrypts into a copy and
        // leaves the encrypted snapshot unchanged, byte for byte.
        const QMap<QString, QByteArray> before = fingerprint(m_locked);
        const Run plain = run({"chats", "--json", m_plain});
        QCOMPARE(plain.exitCode, 0);
        const Run locked = run({"chats", "--json", "--password-stdin", m_locked}, input);
        // stderr is compared first, so a failure shows the CLI's message.
        QCOMPARE(locked.err, QByteArray());
        QCOMPARE(locked.exitCode, 0);
        QCOMPARE(locked.out, plain.out);
        QVERIFY(locked.out.contains("Weekend Hikers"));
        QCOMPARE(fingerprint(m_locked), before);
        verifyNoPlaintextLeft();
    }

    void refusesWithoutTheRightPassword_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("expected");
        // Without --password-stdin the CLI refuses even when a password is piped. A second line
        // feed, empty input or a leading space each make the password wrong, because only one
        // trailing line end is removed.
        const QByteArray refusal = "This backup is encrypted: give its password with --password-stdin.\n";
        const QByteArray wrong = "Incorrect backup password.\n";
        QTest::newRow("chats, no password") << QStringList{"chats", "LOCKED"} << QByteArray() << refusal;
        QTest::newRow("chats, password not asked for")
            << QStringList{"chats", "LOCKED"} << (password.toUtf8() + "\n") << refusal;
        QTest::newRow("messages, no password")
            << QStringList{"messages", "LOCKED", "1"} << QByteArray() << refusal;
        QTest::newRow("chats, wrong")
            << QStringList{"chats", "--password-stdin", "LOCKED"} << QByteArray("nope\n") << wrong;
        QTest::newRow("chats, two line feeds")
            << QStringList{"chats", "--password-stdin", "LOCKED"} << (password.toUtf8() + "\n\n") << wrong;
        QTest::newRow("messages, wrong")
            << QStringList{"messages", "--password-stdin", "LOCKED", "1"} << QByteArray("") << wrong;
        QTest::newRow("export, wrong")
            << QStringList{"export", "--password-stdin", "--format", "csv", "--output", "OUT", "LOCKED", "1"}
            << QByteArray(" open sesame ✓") << wrong;
    }
    void refusesWithoutTheRightPassword()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        // LOCKED and OUT are placeholders, filled in here with the real paths.
        arguments.replaceInStrings(QStringLiteral("LOCKED"), m_locked);
        arguments.replaceInStrings(QStringLiteral("OUT"), m_home.filePath(QStringLiteral("refused.csv")));
        const Run result = run(arguments, input);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, expected);
        QCOMPARE(result.out, QByteArray());
        // A refused export must not have created its output file.
        QVERIFY(!QFileInfo::exists(m_home.filePath(QStringLiteral("refused.csv"))));
        verifyNoPlaintextLeft();
    }

    void asksOnATerminalWithoutEcho()
    {
        // "script" gives the program a terminal of its own and copies what it shows.
        const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
        if (script.isEmpty())
            QSKIP("util-linux's script is not installed");
        QProcess process;
        process.setProcessEnvironment(environment());
        // Runs script with quiet output (-q), the child's exit code (-e) and a command (-c). The
        // typescript goes to /dev/null, while the terminal's output still reaches this process.
        process.start(script,
                      {QStringLiteral("-qec"),
                       QStringLiteral("'%1' chats '%2'").arg(QStringLiteral(QUORLIN_CLI_PATH), m_locked),
                       QStringLiteral("/dev/null")});
        QByteArray shown;
        QDeadlineTimer deadline(60000);
        // Reads until the prompt appears or 60 s pass. The password is written only after the
        // prompt shows, so it arrives once echo is off.
        while (!shown.contains("Backup password: ") && !deadline.hasExpired() &&
               process.waitForReadyRead(int(deadline.remainingTime())))
            shown += process.readAllStandardOutput();
        QVERIFY2(shown.contains("Backup password: "), shown.constData());
        process.write(password.toUtf8() + "\n");
        QVERIFY(process.waitForFinished(60000));
        shown += process.readAllStandardOutput();
        QCOMPARE(process.exitCode(), 0);
        QVERIFY2(shown.contains("Weekend Hikers"), shown.constData());
        QVERIFY(!shown.contains(password.toUtf8())); // not echoed
        verifyNoPlaintextLeft();
    }

    void exportsWhatThePlainSampleExports_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("sameBytes");
        QTest::newRow("csv") << "csv" << true;
        QTest::newRow("text") << "text" << true;
        QTest::newRow("html") << "html" << true;
        QTest::newRow("pdf") << "pdf" << false; // carries its time of making
    }
    void exportsWhatThePlainSampleExports()
    {
        QFETCH(QString, format);
        QFETCH(bool, sameBytes);
        // Separate output names for each format keep the rows from overwriting each other.
        const QString plainOut = m_home.filePath("plain-" + format);
        const QString lockedOut = m_home.filePath("locked-" + format);
        const Run plain = run({"export", "--format", format, "--output", plainOut, m_plain, "1"});
        QCOMPARE(plain.exitCode, 0);
        const Run locked =
            run({"export", "--format", format, "--output", lockedOut, "--password-stdin", m_locked, "1"},
                password.toUtf8() + "\n");
        QCOMPARE(locked.exitCode, 0);
        const QString plainFile = QString::fromUtf8(plain.out).trimmed();
        const QString lockedFile = QString::fromUtf8(locked.out).trimmed();
        QVERIFY(QFileInfo(lockedFile).size() > 0);
        // A folder export is compared file by file by relative path. A single-file export is
        // compared whole.
        if (sameBytes && QFileInfo(lockedFile).isDir()) {
            const QMap<QString, QByteArray> content = exportContent(lockedFile);
            QVERIFY(content.size() > 3); // the page and the attachments beside it
            QCOMPARE(content, exportContent(plainFile));
        } else if (sameBytes)
            QCOMPARE(readFile(lockedFile), readFile(plainFile));
        else
            QVERIFY(qAbs(QFileInfo(lockedFile).size() - QFileInfo(plainFile).size()) <
                    QFileInfo(plainFile).size() / 20 + 64);
        // Exports are the user's: they stay, while the plaintext they were made from goes.
        verifyNoPlaintextLeft();
    }

    void takesSnapshotFoldersRelativeToTheWorkingFolder_data()
    {
        QTest::addColumn<bool>("encrypted");
        QTest::addColumn<QStringList>("arguments");
        // Each command appears in a plain and an encrypted form: six rows.
        for (const bool encrypted : {false, true}) {
            const char *kind = encrypted ? "encrypted" : "plain";
            QTest::addRow("chats, %s", kind) << encrypted << QStringList{"chats", "--json", "SNAPSHOT"};
            QTest::addRow("messages, %s", kind) << encrypted << QStringList{"messages", "SNAPSHOT", "1"};
            QTest::addRow("export, %s", kind)
                << encrypted << QStringList{"export", "--format", "csv", "--output", "OUT", "SNAPSHOT", "1"};
        }
    }
    void takesSnapshotFoldersRelativeToTheWorkingFolder()
    {
        QFETCH(bool, encrypted);
        QFETCH(QStringList, arguments);
        const QString snapshot = encrypted ? m_locked : m_plain;
        // The snapshot path relative to m_home, which becomes the working folder of the relative
        // run.
        const QString relative = QDir(m_home.path()).relativeFilePath(snapshot);
        QVERIFY(QDir::isRelativePath(relative));
        const QByteArray input = encrypted ? password.toUtf8() + "\n" : QByteArray();
        static const QRegularExpression sessionName(QStringLiteral("session-[0-9a-f]+"));
        // --password-stdin goes right after the command name, before the other options.
        if (encrypted)
            arguments.insert(1, QStringLiteral("--password-stdin"));
        // Copies the row's arguments and fills in the placeholders, so one list serves both runs.
        const auto withSnapshot = [&](const QString &folder, const QString &output) {
            QStringList filled = arguments;
            filled.replaceInStrings(QStringLiteral("SNAPSHOT"), folder);
            filled.replaceInStrings(QStringLiteral("OUT"), output);
            return filled;
        };
        const QString byAbsolute = m_home.filePath(QStringLiteral("absolute.csv"));
        const Run absolute = run(withSnapshot(snapshot, byAbsolute), input);
        QCOMPARE(absolute.exitCode, 0);
        const Run relativeRun =
            run(withSnapshot(relative, QStringLiteral("relative.csv")), input, m_home.path());
        // Nothing on standard error but an export's summary line.
        QByteArray problems = relativeRun.err;
        // count('\n') == 1 ensures that no second line hides behind an export's summary.
        if (arguments.first() == QLatin1String("export") && problems.startsWith("Exported ") &&
            problems.count('\n') == 1)
            problems.clear();
        QCOMPARE(problems, QByteArray());
        QCOMPARE(relativeRun.exitCode, 0);
        if (arguments.first() == QLatin1String("export"))
            QCOMPARE(readFile(m_home.filePath(QStringLiteral("relative.csv"))), readFile(byAbsolute));
        else // the same, but for the name of each run's own folder of plaintext
            QCOMPARE(QString::fromUtf8(relativeRun.out).replace(sessionName, QStringLiteral("session")),
                     QString::fromUtf8(absolute.out).replace(sessionName, QStringLiteral("session")));
        // Removes both outputs so the next row starts without them.
        QFile::remove(byAbsolute);
        QFile::remove(m_home.filePath(QStringLiteral("relative.csv")));
        verifyNoPlaintextLeft();
    }

    void quitSignalRemovesThePlaintext_data()
    {
        QTest::addColumn<QByteArray>("hold");
        QTest::addColumn<int>("signal");
        // Two ways of holding times three signals: six rows.
        for (const char *hold : {"blocked", "loop"}) {
            QTest::addRow("%s, SIGINT", hold) << QByteArray(hold) << SIGINT;
            QTest::addRow("%s, SIGTERM", hold) << QByteArray(hold) << SIGTERM;
            QTest::addRow("%s, SIGHUP", hold) << QByteArray(hold) << SIGHUP;
        }
    }
    void quitSignalRemovesThePlaintext()
    {
#ifndef QUORLIN_TEST_HOOKS
        QSKIP("quorlin-cli was built without the hold point this test signals it at");
#else
        QFETCH(QByteArray, hold);
        QFETCH(int, signal);
        QTemporaryDir runtime; // private to this user, as the desktop session's is
        QProcess process;
        QProcessEnvironment variables = environment();
        variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        // Held after its command, before its clean-up: blocked outside the event loop, or in it.
        variables.insert(QStringLiteral("QUORLIN_TEST_HOLD"), QString::fromLatin1(hold));
        process.setProcessEnvironment(variables);
        // Reads stderr, where the hold point announces itself with a holding line.
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(QUORLIN_CLI_PATH), {"messages", "--password-stdin", m_locked, "1"});
        process.write(password.toUtf8() + "\n");
        process.closeWriteChannel();
        QByteArray shown;
        QDeadlineTimer deadline(60000);
        while (!shown.contains("holding\n") && !deadline.hasExpired() &&
               process.waitForReadyRead(int(deadline.remainingTime())))
            shown += process.readAllStandardError();
        QVERIFY2(shown.contains("holding\n"), shown.constData());

        // The conversation's plaintext is out, in the memory-backed folder only.
        const QString plaintextRoot = runtime.filePath(QStringLiteral("quorlin-decrypted"));
        QVERIFY(plaintextFiles(plaintextRoot).size() >= 2); // Manifest.db and sms.db at least
        verifyNoPlaintextLeft();
        // Non-dumpable while it holds keys: its /proc entries then belong to root.
        if (::getuid() != 0)
            QCOMPARE(QFileInfo(QStringLiteral("/proc/%1/status").arg(process.processId())).ownerId(), 0u);

        QCOMPARE(::kill(pid_t(process.processId()), signal), 0);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        // 128 plus the signal number means the program handled the signal and exited normally, for
        // example 130 for SIGINT, 143 for SIGTERM or 129 for SIGHUP.
        QCOMPARE(process.exitCode(), 128 + signal);
        // The lock files may remain, but no decrypted file may.
        QCOMPARE(plaintextFiles(plaintextRoot), QStringList());
#endif
    }

    void killedRunsPlaintextGoesAtTheNextStart()
    {
#ifndef QUORLIN_TEST_HOOKS
        QSKIP("quorlin-cli was built without the hold point this test stops it at");
#else
        QTemporaryDir runtime;
        QProcessEnvironment variables = environment();
        variables.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        QProcess process;
        variables.insert(QStringLiteral("QUORLIN_TEST_HOLD"), QStringLiteral("blocked"));
        process.setProcessEnvironment(variables);
        process.setReadChannel(QProcess::StandardError);
        process.start(QStringLiteral(QUORLIN_CLI_PATH), {"chats", "--password-stdin", m_locked});
        // No line end is needed, as the no line end row of the listing test shows.
        process.write(password.toUtf8());
        process.closeWriteChannel();
        QByteArray shown;
        QDeadlineTimer deadline(60000);
        while (!shown.contains("holding\n") && !deadline.hasExpired() &&
               process.waitForReadyRead(int(deadline.remainingTime())))
            shown += process.readAllStandardError();
        QVERIFY2(shown.contains("holding\n"), shown.constData());
        process.kill(); // SIGKILL: nothing of the program runs any more
        QVERIFY(process.waitForFinished(60000));
        const QString plaintextRoot = runtime.filePath(QStringLiteral("quorlin-decrypted"));
        // After SIGKILL the decrypted files must still be there, or the next check would prove
        // nothing.
        QVERIFY(!plaintextFiles(plaintextRoot).isEmpty());

        // Any next run clears it; the system would at log-out.
        QProcess next;
        variables.remove(QStringLiteral("QUORLIN_TEST_HOLD"));
        next.setProcessEnvironment(variables);
        // The next run reads the plain snapshot and decrypts nothing, yet it must still remove the
        // killed run's leftovers from the same runtime folder.
        next.start(QStringLiteral(QUORLIN_CLI_PATH), {"chats", m_plain});
        QVERIFY(next.waitForFinished(60000));
        QCOMPARE(next.exitCode(), 0);
        QCOMPARE(plaintextFiles(plaintextRoot), QStringList());
#endif
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCliEncrypted)
#include "tst_cliencrypted.moc"
