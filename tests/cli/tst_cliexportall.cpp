#include "common/clirunner.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <QUrl>

#include <csignal>

using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

QDateTime dayAt(int year, int month, int day, int hour)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc());
}

} // namespace

// quorlin-cli export --all, and the summary of every export, run as a user would.
class TestCliExportAll : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;

    CliRun run(const QStringList &arguments) const
    {
        return runCli(QStringList{QStringLiteral("--numbers"), QStringLiteral("export")} + arguments,
                      homeEnvironment(m_home.path()));
    }

    QString output(const QString &name) const { return m_home.filePath(QStringLiteral("out/") + name); }

    QStringList all(const QString &folder, const QString &format) const
    {
        return {m_snapshot, QStringLiteral("--all"),    QStringLiteral("--format"),
                format,     QStringLiteral("--output"), folder};
    }

private slots:
    // Three conversations: two titled "Maya Chen" in different cases, one of them with a picture
    // that the snapshot lacks, and one whose title needs cleaning, with an undated message.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(m_snapshot);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const QList<std::pair<QString, QString>> people{
            {QStringLiteral("+15550001"), QStringLiteral("Maya Chen")},
            {QStringLiteral("+15550002"), QStringLiteral("MAYA CHEN")},
            {QStringLiteral("+15550003"), QStringLiteral("a/b: c \U0001F600")}};
        for (int c = 0; c < people.size(); ++c) {
            const auto [handle, chat] = sms.addOneToOneChat(people[c].first, people[c].second);
            for (int day = 1; day <= 3; ++day) {
                MessageRow message;
                message.guid = QStringLiteral("M-%1-%2").arg(c).arg(day);
                message.text = QStringLiteral("Day %1 with %2").arg(day).arg(people[c].first);
                message.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(2025, 3, day, 10 + c));
                message.handleId = handle;
                message.chatIds = {chat};
                message.cacheHasAttachments = c == 0 && day == 2 ? 1 : 0;
                const qint64 id = sms.addMessage(message);
                if (message.cacheHasAttachments) {
                    AttachmentRow picture;
                    picture.guid = QStringLiteral("gone");
                    picture.filename = QStringLiteral("~/Library/SMS/Attachments/aa/01/IMG_0002.png");
                    picture.mimeType = QStringLiteral("image/png");
                    picture.transferName = QStringLiteral("IMG_0002.png");
                    sms.addAttachment(id, picture);
                }
            }
        }
        MessageRow undated;
        undated.guid = QStringLiteral("undated");
        undated.text = QStringLiteral("Undated note");
        undated.handleId = 3;
        undated.chatIds = {3};
        sms.addMessage(undated);
        snapshot.write();
    }

    // Names numbered in id order, one line of summary on standard output, and exit status 0 with a
    // missing attachment.
    void allWithSummary()
    {
        const QString folder = output(QStringLiteral("text"));
        const CliRun result = run(all(folder, QStringLiteral("text")));
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QCOMPARE(result.out, QByteArray("Exported 3 conversations (10 messages, 1 attachment); 1 attachment "
                                        "missing; 0 unchanged.\n"));
        QVERIFY(!result.err.contains("Exported"));
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral(".quorlin-export.json"), QStringLiteral("MAYA CHEN (2).txt"),
                              QStringLiteral("Maya Chen.txt"), QStringLiteral("a-b- c \U0001F600.txt")}));
        QVERIFY(readFile(folder + QStringLiteral("/Maya Chen.txt")).contains("IMG_0002.png (missing)"));

        // Again into the same folder: nothing changed, so nothing is written.
        const CliRun again = run(all(folder, QStringLiteral("text")));
        QCOMPARE(again.exitCode, 0);
        QCOMPARE(again.out, QByteArray("Exported 0 conversations (0 messages, 0 attachments); 0 attachments "
                                       "missing; 3 unchanged.\n"));
    }

    void json()
    {
        const QString folder = output(QStringLiteral("json"));
        const CliRun result = run(all(folder, QStringLiteral("csv")) + QStringList{QStringLiteral("--json")});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QJsonParseError error{};
        const QJsonObject object = QJsonDocument::fromJson(result.out, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(object.value(QStringLiteral("conversations")).toInt(), 3);
        QCOMPARE(object.value(QStringLiteral("messages")).toInt(), 10);
        QCOMPARE(object.value(QStringLiteral("attachments")).toInt(), 1);
        QCOMPARE(object.value(QStringLiteral("missingAttachments")).toInt(), 1);
        QCOMPARE(object.value(QStringLiteral("unchanged")).toInt(), 0);
        QCOMPARE(object.value(QStringLiteral("stale")).toArray(), QJsonArray());
        const QJsonArray files = object.value(QStringLiteral("files")).toArray();
        QCOMPARE(files.size(), 3);
        QJsonObject maya;
        for (const QJsonValue &file : files) {
            if (file.toObject().value(QStringLiteral("title")) == QStringLiteral("Maya Chen"))
                maya = file.toObject();
        }
        QCOMPARE(maya.value(QStringLiteral("path")).toString(), folder + QStringLiteral("/Maya Chen.csv"));
        QCOMPARE(maya.value(QStringLiteral("messages")).toInt(), 3);
        QCOMPARE(maya.value(QStringLiteral("missingAttachments")).toInt(), 1);
        QCOMPARE(maya.value(QStringLiteral("id")).toString(), QStringLiteral("1"));
    }

    // Dates narrow every conversation; the undated message stays.
    void datesWithAll()
    {
        const QString folder = output(QStringLiteral("dates"));
        const CliRun result = run(all(folder, QStringLiteral("text")) +
                                  QStringList{QStringLiteral("--from"), QStringLiteral("2025-03-02"),
                                              QStringLiteral("--to"), QStringLiteral("2025-03-02")});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QVERIFY(result.out.startsWith("Exported 3 conversations (4 messages, 1 attachment);"));
        const QByteArray text = readFile(folder + QStringLiteral("/a-b- c \U0001F600.txt"));
        QVERIFY(text.contains("Day 2 with"));
        QVERIFY(text.contains("Undated note"));
        QVERIFY(!text.contains("Day 1 with"));
        QVERIFY(!text.contains("Day 3 with"));
    }

    // HTML: one folder per conversation and an index page, newest first.
    void htmlIndex()
    {
        const QString folder = output(QStringLiteral("html"));
        const CliRun result = run(all(folder, QStringLiteral("html")));
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QVERIFY(QFileInfo::exists(folder + QStringLiteral("/MAYA CHEN (2)/chat.html")));
        const QString index = QString::fromUtf8(readFile(folder + QStringLiteral("/index.html")));
        // Each link, decoded, names the conversation's page; the newest conversation comes first.
        const QRegularExpression link(QStringLiteral("<li><a href=\"([^\"]+)\">([^<]+)</a>"));
        QStringList titles;
        for (const QRegularExpressionMatch &match : link.globalMatch(index)) {
            titles.append(match.captured(2));
            const QString target = QUrl::fromPercentEncoding(match.captured(1).toUtf8());
            QVERIFY2(QFileInfo::exists(folder + QLatin1Char('/') + target), qPrintable(target));
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("a/b: c \U0001F600"), QStringLiteral("MAYA CHEN"),
                                      QStringLiteral("Maya Chen")}));
        QVERIFY(index.contains(QStringLiteral("Mar 1, 2025 \u2013 Mar 3, 2025 \u00B7 3 messages")));
        QVERIFY(index.contains(QStringLiteral("<div>3 conversations</div>")));
    }

    // On a terminal a bar over the conversations is redrawn on standard error; the summary follows.
    void progressOnATerminal()
    {
        QStringList command{QStringLiteral("--numbers"), QStringLiteral("export")};
        command += all(output(QStringLiteral("terminal")), QStringLiteral("text"));
        const CliRun run = runCliOnTerminal(
            command, {{QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data"))},
                      {QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache"))},
                      {QStringLiteral("LC_ALL"), QStringLiteral("en_US.UTF-8")}});
        QCOMPARE(run.exitCode, 0);
        const QString shown = QString::fromUtf8(run.out);
        QVERIFY2(shown.contains(QStringLiteral("\r\033[K[--------------------] 1/3 ")), qPrintable(shown));
        QVERIFY2(shown.contains(QStringLiteral("] 3/3 ")), qPrintable(shown));
        QVERIFY(shown.trimmed().endsWith(QStringLiteral("0 unchanged.")));
    }

    // One conversation: the path alone on standard output, the summary on standard error; with
    // --json one object instead.
    void singleExport()
    {
        const QString path = output(QStringLiteral("one.txt"));
        const CliRun result = run({m_snapshot, QStringLiteral("1"), QStringLiteral("--format"),
                                   QStringLiteral("text"), QStringLiteral("--output"), path});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QCOMPARE(result.out, path.toUtf8() + '\n');
        // The missing picture is logged before the summary.
        QVERIFY2(result.err.endsWith("\nExported 1 conversation (3 messages, 1 attachment); 1 attachment "
                                     "missing; 0 unchanged.\n"),
                 result.err.constData());

        const CliRun json =
            run({m_snapshot, QStringLiteral("2"), QStringLiteral("--format"), QStringLiteral("csv"),
                 QStringLiteral("--output"), output(QStringLiteral("two.csv")), QStringLiteral("--json")});
        QCOMPARE(json.exitCode, 0);
        QCOMPARE(json.err, QByteArray());
        const QJsonObject object = QJsonDocument::fromJson(json.out).object();
        QCOMPARE(object.value(QStringLiteral("conversations")).toInt(), 1);
        QCOMPARE(
            object.value(QStringLiteral("files")).toArray().first().toObject().value(QStringLiteral("path")),
            QJsonValue(output(QStringLiteral("two.csv"))));
    }

    // Ctrl-C ends the run after the conversation being written: whole files only, the summary of
    // what was written, exit status 130, and a record the next run goes on from.
    void interrupted()
    {
        const QString source = m_home.filePath(QStringLiteral("many"));
        SnapshotBuilder snapshot(source);
        for (int c = 0; c < 300; ++c) {
            const QString number = QStringLiteral("+1555%1").arg(c, 7, 10, QLatin1Char('0'));
            const auto [handle, chat] = snapshot.sms().addOneToOneChat(number);
            MessageRow message;
            message.guid = QStringLiteral("many-%1").arg(c);
            message.text = QStringLiteral("Hello number %1").arg(c);
            message.date = SmsDatabaseBuilder::appleNanoseconds(dayAt(2025, 1, 1, 0).addSecs(60 * c));
            message.handleId = handle;
            message.chatIds = {chat};
            snapshot.sms().addMessage(message);
        }
        snapshot.write();

        const QString folder = output(QStringLiteral("interrupted"));
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(QUORLIN_CLI_PATH),
                      {QStringLiteral("export"), source, QStringLiteral("--all"), QStringLiteral("--format"),
                       QStringLiteral("pdf"), QStringLiteral("--output"), folder, QStringLiteral("--json")});
        QVERIFY(process.waitForStarted());
        // As soon as the first document is there, as a user pressing Ctrl-C midway.
        QVERIFY(QTest::qWaitFor(
            [&folder] { return !QDir(folder).entryList({QStringLiteral("*.pdf")}, QDir::Files).isEmpty(); },
            60000));
        ::kill(pid_t(process.processId()), SIGINT);
        QVERIFY(process.waitForFinished(60000));
        QCOMPARE(process.exitCode(), 130);
        const QJsonObject summary = QJsonDocument::fromJson(process.readAllStandardOutput()).object();
        QCOMPARE(summary.value(QStringLiteral("cancelled")), QJsonValue(true));
        const int written = summary.value(QStringLiteral("conversations")).toInt();
        QVERIFY2(written >= 1 && written < 300, qPrintable(QString::number(written)));
        const QStringList files = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(files.size(), written + 1); // and the record, no temporary file
        for (const QString &name : files) {
            if (name.endsWith(QLatin1String(".pdf")))
                QVERIFY(readFile(folder + QLatin1Char('/') + name).trimmed().endsWith("%%EOF"));
        }

        const CliRun rest =
            runCli({QStringLiteral("export"), source, QStringLiteral("--all"), QStringLiteral("--format"),
                    QStringLiteral("pdf"), QStringLiteral("--output"), folder, QStringLiteral("--json")},
                   {{QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data"))},
                    {QStringLiteral("XDG_CACHE_HOME"), m_home.filePath(QStringLiteral("cache"))},
                    {QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")}});
        QCOMPARE(rest.exitCode, 0);
        const QJsonObject finished = QJsonDocument::fromJson(rest.out).object();
        QCOMPARE(finished.value(QStringLiteral("unchanged")).toInt(), written);
        QCOMPARE(finished.value(QStringLiteral("conversations")).toInt(), 300 - written);
    }

    void usageErrors_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        const QString folder = output(QStringLiteral("never"));
        QTest::newRow("id with --all")
            << QStringList{"1", "--all", "--format", "text", "--output", folder} << 2 << "no conversation id";
        QTest::newRow("no output") << QStringList{"--all", "--format", "text"} << 2 << "--output";
        QTest::newRow("inside the snapshot")
            << QStringList{"--all", "--format", "text", "--output", m_snapshot + QStringLiteral("/export")}
            << 1 << "inside the snapshot";
    }

    void usageErrors()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QString, message);
        const CliRun result = run(QStringList{m_snapshot} + arguments);
        QCOMPARE(result.exitCode, status);
        QVERIFY2(QString::fromUtf8(result.err).contains(message), result.err.constData());
        QCOMPARE(result.out, QByteArray());
        QVERIFY(!QFileInfo::exists(output(QStringLiteral("never"))));
        QVERIFY(!QFileInfo::exists(m_snapshot + QStringLiteral("/export")));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCliExportAll)
#include "tst_cliexportall.moc"
