#include "common/clirunner.h"
#include "common/testregistration.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin::testing;
using namespace quorlin::sample;

namespace clisearch {

const QString password = QStringLiteral("open sesame");

QDateTime utc(int day, int hour)
{
    return QDateTime(QDate(2024, 5, day), QTime(hour, 0), Qt::UTC);
}

QStringList keysOf(const QJsonObject &object)
{
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

} // namespace clisearch

using namespace clisearch;

// quorlin-cli search: one line per message found or a JSON list, a summary on standard error, and
// exit status 1 only when something failed.
class TestCliSearch : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;
    QString m_locked;

    CliRun run(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUORLIN_CLI_PATH), QStringList{QStringLiteral("search")} + arguments);
        process.write(input);
        process.closeWriteChannel();
        CliRun result;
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

    QStringList filesBelow(const QString &ending) const
    {
        QStringList files;
        QDirIterator it(m_home.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.contains(ending))
                files << path;
        }
        return files;
    }

private slots:
    void initTestCase()
    {
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(m_snapshot);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const auto [maya, chat] = sms.addOneToOneChat(QStringLiteral("+15550001"));
        ChatRow group = chatRow(QStringLiteral("iMessage;+;chat1"), QStringLiteral("chat1"));
        group.displayName = QStringLiteral("Hiking Club\x1b[2J");
        group.handleIds = {maya};
        const qint64 club = sms.addChat(group);
        const QList<std::tuple<QString, QString, int, qint64, qint64>> messages{
            {QStringLiteral("G1"), QStringLiteral("Meet at the Trailhead at 8"), 1, chat, 0},
            {QStringLiteral("G2"), QStringLiteral("trailhead parking is full"), 2, club, 1},
            {QStringLiteral("G3"), QStringLiteral("\x1b]0;pwned\x07 see you at the TRAILHEAD"), 3, chat, 0},
            {QStringLiteral("G4"), QStringLiteral("nothing to see"), 4, chat, 1},
        };
        for (const auto &[guid, text, day, chatId, fromMe] : messages) {
            MessageRow message;
            message.guid = guid;
            message.text = text;
            message.date = SmsDatabaseBuilder::appleNanoseconds(clisearch::utc(day, 9));
            message.handleId = maya;
            message.isFromMe = fromMe;
            message.chatIds = {chatId};
            sms.addMessage(message);
        }
        snapshot.write();

        const CliRun locked = runCli(
            {QStringLiteral("sample-backup"), QStringLiteral("--into"),
             m_home.filePath(QStringLiteral("backups")), QStringLiteral("--encrypted"), clisearch::password},
            {{QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache"))},
             {QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data"))}});
        QCOMPARE(locked.exitCode, 0);
        m_locked = QString::fromUtf8(locked.out).trimmed();
    }

    void printsOneLinePerMessageNewestFirst()
    {
        const CliRun found = run({m_snapshot, QStringLiteral("\"trailhead\"")});
        QCOMPARE(found.exitCode, 0);
        const QStringList lines = QString::fromUtf8(found.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3);
        QVERIFY2(
            lines[0].contains(QStringLiteral("+15550001 — +15550001:  ]0;pwned  see you at the TRAILHEAD")),
            qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(QStringLiteral("Hiking Club\\x1b[2J — Me: trailhead parking is full")),
                 qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(QStringLiteral("+15550001 — +15550001: Meet at the Trailhead at 8")),
                 qPrintable(lines[2]));
        QVERIFY(lines[2].startsWith(QStringLiteral("[")));
        // Not a terminal: no marks, and nothing from the backup reaches it raw (the snippet's
        // controls read as spaces, the title's are escaped).
        QVERIFY(!found.out.contains('\x1b'));
        QCOMPARE(found.err, QByteArray("Found 3 messages for \"\"trailhead\"\".\n"));

        const CliRun limited =
            run({m_snapshot, QStringLiteral("TRAILHEAD"), QStringLiteral("--limit"), QStringLiteral("1")});
        QCOMPARE(limited.exitCode, 0);
        QCOMPARE(limited.out.count('\n'), 1);
        QVERIFY(limited.out.contains("pwned"));
        QVERIFY2(limited.err.contains("showing the newest 1"), limited.err.constData());
    }

    void marksTheMatchOnATerminal()
    {
        const CliRun run =
            runCliOnTerminal({QStringLiteral("search"), m_snapshot, QStringLiteral("parking")},
                             {{QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache"))},
                              {QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data"))}});
        QCOMPARE(run.exitCode, 0);
        const QByteArray shown = run.out;
        QVERIFY2(shown.contains("Me: trailhead \x1b[1;4mparking\x1b[0m is full"), shown.constData());
        // The title's own escape still shows escaped, not obeyed.
        QVERIFY2(shown.contains("Hiking Club\\x1b[2J"), shown.constData());
    }

    void printsAJsonList()
    {
        const CliRun found = run({m_snapshot, QStringLiteral("trailhead"), QStringLiteral("--json")});
        QCOMPARE(found.exitCode, 0);
        const QJsonArray list = QJsonDocument::fromJson(found.out).array();
        QCOMPARE(list.size(), 3);
        const QJsonObject first = list.at(1).toObject();
        QCOMPARE(clisearch::keysOf(first),
                 (QStringList{"chatId", "conversation", "date", "guid", "matches", "sender", "snippet"}));
        QCOMPARE(first.value("guid").toString(), QStringLiteral("G2"));
        QCOMPARE(first.value("conversation").toString(), QStringLiteral("Hiking Club\x1b[2J"));
        QCOMPARE(first.value("sender").toString(), QStringLiteral("Me"));
        QCOMPARE(first.value("snippet").toString(), QStringLiteral("trailhead parking is full"));
        QCOMPARE(first.value("date").toString(), QStringLiteral("2024-05-02T09:00:00.000Z"));
        QCOMPARE(first.value("matches").toArray(), (QJsonArray{QJsonObject{{"start", 0}, {"length", 9}}}));
        // The conversation ids are the ones "chats" lists.
        const CliRun chats =
            runCli({QStringLiteral("chats"), QStringLiteral("--json"), m_snapshot},
                   {{QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache"))}});
        QSet<qint64> listed;
        for (const QJsonValue &chat : QJsonDocument::fromJson(chats.out).array())
            listed.insert(chat.toObject().value("id").toInteger());
        QCOMPARE(listed.size(), 2);
        QSet<qint64> inResults;
        for (const QJsonValue &hit : list)
            inResults.insert(hit.toObject().value("chatId").toInteger());
        QCOMPARE(inResults, listed);
        // A snippet is one line: control characters read as spaces.
        QCOMPARE(list.at(0).toObject().value("snippet").toString(),
                 QStringLiteral(" ]0;pwned  see you at the TRAILHEAD"));
        QCOMPARE(list.at(0).toObject().value("matches").toArray().at(0).toObject().value("start").toInt(),
                 26);
    }

    void findingNothingIsNoError()
    {
        const CliRun text = run({m_snapshot, QStringLiteral("volcano")});
        QCOMPARE(text.exitCode, 0);
        QCOMPARE(text.out, QByteArray());
        QCOMPARE(text.err, QByteArray("No messages found for \"volcano\".\n"));
        const CliRun json = run({m_snapshot, QStringLiteral("volcano"), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(json.out, QByteArray("[\n]\n"));
    }

    void refusesBadArguments_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("no query") << QStringList{"SNAPSHOT"} << 2 << QByteArray("Usage: quorlin-cli search");
        QTest::newRow("limit zero") << QStringList{"SNAPSHOT", "x", "--limit", "0"} << 2
                                    << QByteArray("--limit must be a whole number of 1 or more, not '0'.");
        QTest::newRow("limit text") << QStringList{"SNAPSHOT", "x", "--limit", "many"} << 2
                                    << QByteArray("--limit must be a whole number");
        QTest::newRow("empty query") << QStringList{"SNAPSHOT", "\"\""} << 2
                                     << QByteArray("The query is empty.");
        QTest::newRow("no snapshot") << QStringList{"/nonexistent/snapshot", "hello"} << 1 << QByteArray();
    }
    void refusesBadArguments()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, message);
        arguments.replaceInStrings(QStringLiteral("SNAPSHOT"), m_snapshot);
        const CliRun result = run(arguments);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.out, QByteArray());
        QVERIFY(!result.err.isEmpty());
        QVERIFY2(result.err.contains(message), result.err.constData());
    }

    void searchesAnEncryptedSnapshotAndKeepsNoIndex()
    {
        const CliRun refused = run({m_locked, QStringLiteral("trailhead")});
        QCOMPARE(refused.exitCode, 1);
        const CliRun found = run({QStringLiteral("--password-stdin"), m_locked, QStringLiteral("trailhead"),
                                  QStringLiteral("--json")},
                                 clisearch::password.toUtf8() + "\n");
        QCOMPARE(found.exitCode, 0);
        QVERIFY(!QJsonDocument::fromJson(found.out).array().isEmpty());
        QVERIFY2(found.err.startsWith("Found "), found.err.constData());
        // Its index held plaintext, and went with the rest of it when the program ended.
        for (const QString &path : filesBelow(QStringLiteral("-search")))
            QVERIFY2(!QFileInfo(path).path().contains(QStringLiteral("decrypted")), qPrintable(path));
        const QDir plaintext(m_home.filePath(QStringLiteral("cache/com.quorlin.mac/decrypted")));
        QVERIFY(!plaintext.exists() ||
                plaintext.entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QCOMPARE(filesBelow(QStringLiteral("-search")).size(), 1); // the plain snapshot's
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCliSearch)
#include "tst_clisearch.moc"
