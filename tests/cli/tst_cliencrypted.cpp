#include "backup/backupmanifestencryption.h"
#include "support/clirunner.h"
#include "support/fingerprint.h"
#include "support/scratchfiles.h"
#include "support/testregistration.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

namespace {

using quorlin::testing::fingerprint;

using Run = quorlin::testing::CliRun;

const QString password = QStringLiteral("open sesame ✓");

// The files of an export, by their path inside it: a file export is one entry.
QMap<QString, QByteArray> exportContent(const QString &path)
{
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
    QString m_plain;
    QString m_locked;

    // quorlin-cli with `input` on its standard input (a pipe, never a terminal).
    Run run(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUORLIN_CLI_PATH), arguments);
        process.write(input);
        process.closeWriteChannel();
        Run result;
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    QString decryptedFolder() const
    {
        return m_home.filePath(QStringLiteral("cache/com.quorlin.mac/decrypted"));
    }

    // No plaintext outlives a run.
    void verifyNoPlaintextLeft() const
    {
        const QDir folder(decryptedFolder());
        QVERIFY(!folder.exists() ||
                folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    }

private slots:
    void initTestCase()
    {
        const QString backups = m_home.filePath(QStringLiteral("backups"));
        const Run plain = run({"sample-backup", "--into", backups, "--udid", "PLAIN"});
        QCOMPARE(plain.exitCode, 0);
        m_plain = QString::fromUtf8(plain.out).trimmed();
        const Run locked =
            run({"sample-backup", "--into", backups, "--udid", "LOCKED", "--encrypted", password});
        QCOMPARE(locked.exitCode, 0);
        m_locked = QString::fromUtf8(locked.out).trimmed();
        QVERIFY(quorlin::isBackupEncrypted(m_locked + "/Manifest.plist"));
        QVERIFY(!quorlin::isBackupEncrypted(m_plain + "/Manifest.plist"));
    }

    void listsWhatThePlainSampleLists_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::newRow("line feed") << (password.toUtf8() + "\n");
        QTest::newRow("CR LF") << (password.toUtf8() + "\r\n");
        QTest::newRow("no line end") << password.toUtf8();
    }
    void listsWhatThePlainSampleLists()
    {
        QFETCH(QByteArray, input);
        const QMap<QString, QByteArray> before = fingerprint(m_locked);
        const Run plain = run({"chats", "--json", m_plain});
        QCOMPARE(plain.exitCode, 0);
        const Run locked = run({"chats", "--json", "--password-stdin", m_locked}, input);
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
        arguments.replaceInStrings(QStringLiteral("LOCKED"), m_locked);
        arguments.replaceInStrings(QStringLiteral("OUT"), m_home.filePath(QStringLiteral("refused.csv")));
        const Run result = run(arguments, input);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.err, expected);
        QCOMPARE(result.out, QByteArray());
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
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        process.setProcessEnvironment(environment);
        process.start(script,
                      {QStringLiteral("-qec"),
                       QStringLiteral("'%1' chats '%2'").arg(QStringLiteral(QUORLIN_CLI_PATH), m_locked),
                       QStringLiteral("/dev/null")});
        QByteArray shown;
        QDeadlineTimer deadline(60000);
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
};

QUORLIN_TEST_GUILESS_MAIN(TestCliEncrypted)
#include "tst_cliencrypted.moc"
