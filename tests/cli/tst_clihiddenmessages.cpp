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
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

qint64 appleAt(int day, int hour)
{
    return SmsDatabaseBuilder::appleNanoseconds(
        QDateTime(QDate(2025, 4, day), QTime(hour, 0), QTimeZone::utc()));
}

} // namespace

// The messages a conversation list hides: recently deleted ones, shown in their conversation
// and marked in every format, and messages that no conversation links to, listed per handle.
class TestCliHiddenMessages : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;

    CliRun run(const QStringList &arguments) const
    {
        return runCli(QStringList{QStringLiteral("--numbers")} + arguments, homeEnvironment(m_home.path()));
    }

    QByteArray exported(const QString &format, const QString &name) const
    {
        return exportAndRead(m_home.path(), m_snapshot, QStringLiteral("1"), format, m_home.filePath(name),
                             {QStringLiteral("--numbers")});
    }

private slots:
    // One conversation of three messages, the middle one in Recently Deleted; two messages from
    // another handle and one without a handle that no chat links to.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(m_snapshot);
        SmsDatabaseBuilder &sms = snapshot.sms();
        const auto [ana, chatId] = sms.addOneToOneChat(QStringLiteral("+15557770001"));
        const QStringList texts{QStringLiteral("Before it"), QStringLiteral("Gone but recoverable"),
                                QStringLiteral("After it")};
        for (int i = 0; i < texts.size(); ++i) {
            MessageRow row;
            row.guid = QStringLiteral("D-%1").arg(i);
            row.text = texts[i];
            row.date = appleAt(1 + i, 9);
            row.handleId = ana;
            if (i == 1) {
                row.deletedFromChatIds = {chatId};
                row.deleteDate = appleAt(10, 12);
            } else {
                row.chatIds = {chatId};
            }
            sms.addMessage(row);
        }
        const qint64 bo = sms.addHandle(QStringLiteral("+15557770002"));
        for (int i = 0; i < 2; ++i) {
            MessageRow row;
            row.guid = QStringLiteral("O-%1").arg(i);
            row.text = QStringLiteral("Unlinked %1 from Bo").arg(i);
            row.date = appleAt(5 + i, 8);
            row.handleId = bo;
            sms.addMessage(row);
        }
        MessageRow nobody;
        nobody.guid = QStringLiteral("O-none");
        nobody.text = QStringLiteral("Nobody sent this");
        nobody.date = appleAt(7, 8);
        sms.addMessage(nobody);
        snapshot.write();
    }

    void listCountsThem()
    {
        const CliRun result = run({QStringLiteral("chats"), m_snapshot, QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        const QJsonArray chats = QJsonDocument::fromJson(result.out).array();
        QCOMPARE(chats.size(), 3);
        const QJsonObject conversation = chats.at(0).toObject();
        QCOMPARE(conversation.value(QStringLiteral("messageCount")).toInt(), 3);
        QCOMPARE(conversation.value(QStringLiteral("orphaned")), QJsonValue(false));

        // The messages outside any conversation come after it, one entry per handle, the one
        // without a handle last.
        const QJsonObject bo = chats.at(1).toObject();
        QCOMPARE(bo.value(QStringLiteral("id")), QJsonValue(QStringLiteral("orphaned-2")));
        QCOMPARE(bo.value(QStringLiteral("orphaned")), QJsonValue(true));
        QCOMPARE(bo.value(QStringLiteral("title")), QJsonValue(QStringLiteral("+15557770002")));
        QCOMPARE(bo.value(QStringLiteral("messageCount")).toInt(), 2);
        const QJsonObject nobody = chats.at(2).toObject();
        QCOMPARE(nobody.value(QStringLiteral("id")), QJsonValue(QStringLiteral("orphaned-0")));
        QCOMPARE(nobody.value(QStringLiteral("title")), QJsonValue(QStringLiteral("Unknown sender")));
        QCOMPARE(nobody.value(QStringLiteral("messageCount")).toInt(), 1);

        const CliRun table = run({QStringLiteral("chats"), m_snapshot});
        QVERIFY(table.out.contains("orphaned-2"));
        QVERIFY(table.out.contains("Messages outside any conversation"));
    }

    void orphanedMessages_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("with a handle")
            << "orphaned-2" << QStringList{"Unlinked 0 from Bo", "Unlinked 1 from Bo"};
        QTest::newRow("without a handle") << "orphaned-0" << QStringList{"Nobody sent this"};
    }

    void orphanedMessages()
    {
        QFETCH(QString, id);
        QFETCH(QStringList, texts);
        const CliRun result = run({QStringLiteral("messages"), m_snapshot, id, QStringLiteral("--json")});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QStringList got;
        for (const QJsonValue &item :
             QJsonDocument::fromJson(result.out).object().value(QStringLiteral("items")).toArray())
            got.append(item.toObject().value(QStringLiteral("message")).toString());
        QCOMPARE(got, texts);

        const QString path = m_home.filePath(id + QStringLiteral(".txt"));
        const CliRun exported = run({QStringLiteral("export"), m_snapshot, id, QStringLiteral("--format"),
                                     QStringLiteral("text"), QStringLiteral("--output"), path});
        QCOMPARE(exported.exitCode, 0);
        QVERIFY(readFile(path).contains(texts.last().toUtf8()));
    }

    void badOrphanIds()
    {
        for (const QString &id :
             {QStringLiteral("orphaned-"), QStringLiteral("orphaned-x"), QStringLiteral("-1")}) {
            const CliRun result = run({QStringLiteral("messages"), m_snapshot, id});
            QCOMPARE(result.exitCode, 2);
        }
        const CliRun unknown = run({QStringLiteral("messages"), m_snapshot, QStringLiteral("orphaned-9")});
        QCOMPARE(unknown.exitCode, 1);
        QVERIFY(unknown.err.contains("No conversation with id orphaned-9"));
    }

    // Export all writes one file per entry, the orphaned ones included.
    void exportAll()
    {
        const QString folder = m_home.filePath(QStringLiteral("all"));
        const CliRun result =
            run({QStringLiteral("export"), m_snapshot, QStringLiteral("--all"), QStringLiteral("--format"),
                 QStringLiteral("csv"), QStringLiteral("--output"), folder});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        QVERIFY(result.out.startsWith("Exported 3 conversations (6 messages,"));
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name),
                 (QStringList{QStringLiteral("+15557770001.csv"), QStringLiteral("+15557770002.csv"),
                              QStringLiteral("Unknown sender.csv")}));
        QVERIFY(readFile(folder + QStringLiteral("/Unknown sender.csv")).contains("Nobody sent this"));
        const CliRun again =
            run({QStringLiteral("export"), m_snapshot, QStringLiteral("--all"), QStringLiteral("--format"),
                 QStringLiteral("csv"), QStringLiteral("--output"), folder, QStringLiteral("--json")});
        const QJsonObject summary = QJsonDocument::fromJson(again.out).object();
        QCOMPARE(summary.value(QStringLiteral("unchanged")).toInt(), 3);
        QCOMPARE(summary.value(QStringLiteral("stale")).toArray().size(), 0);

        // The index page names the orphaned entries for what they are.
        const QString html = m_home.filePath(QStringLiteral("all-html"));
        QCOMPARE(run({QStringLiteral("export"), m_snapshot, QStringLiteral("--all"),
                      QStringLiteral("--format"), QStringLiteral("html"), QStringLiteral("--output"), html})
                     .exitCode,
                 0);
        const QByteArray index = readFile(html + QStringLiteral("/index.html"));
        QVERIFY(index.contains(
            ">Unknown sender</a><div class=\"meta\">Messages outside any conversation \xC2\xB7 "
            "1 message</div>"));
    }

    void messagesJson()
    {
        const CliRun result =
            run({QStringLiteral("messages"), m_snapshot, QStringLiteral("1"), QStringLiteral("--json")});
        QVERIFY2(result.exitCode == 0, result.err.constData());
        const QJsonArray items =
            QJsonDocument::fromJson(result.out).object().value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 3);
        const QJsonObject deleted = items.at(1).toObject();
        QCOMPARE(deleted.value(QStringLiteral("message")).toString(), QStringLiteral("Gone but recoverable"));
        QCOMPARE(deleted.value(QStringLiteral("recentlyDeleted")), QJsonValue(true));
        QCOMPARE(deleted.value(QStringLiteral("deletedDate")).toString(),
                 QStringLiteral("2025-04-10T12:00:00.000Z"));
        QCOMPARE(items.at(0).toObject().value(QStringLiteral("recentlyDeleted")), QJsonValue(false));
        QCOMPARE(items.at(2).toObject().value(QStringLiteral("recentlyDeleted")), QJsonValue(false));
    }

    // In date order among the others, marked in each format.
    void everyFormat()
    {
        const QByteArray text = exported(QStringLiteral("text"), QStringLiteral("deleted.txt"));
        QVERIFY2(text.contains("\n[+15557770001] 4/2/25 9:00 AM: Gone but recoverable (recently deleted)\n"),
                 text.constData());
        QVERIFY(text.indexOf("Before it") < text.indexOf("Gone but") &&
                text.indexOf("Gone but") < text.indexOf("After it"));
        QCOMPARE(text.count("(recently deleted)"), 1);

        const QByteArray csv = exported(QStringLiteral("csv"), QStringLiteral("deleted.csv"));
        QVERIFY2(csv.contains(",\"Gone but recoverable (recently deleted)\","), csv.constData());
        QCOMPARE(csv.count("(recently deleted)"), 1);

        const QByteArray html = exported(QStringLiteral("html"), QStringLiteral("deleted-html"));
        QCOMPARE(html.count("<div class=\"msg in recently-deleted\">"), 1);
        QCOMPARE(html.count("<div class='deleted-label'>Recently Deleted</div>"), 1);
        QVERIFY(html.indexOf("recently-deleted") < html.indexOf("After it"));

        const QString pdf = m_home.filePath(QStringLiteral("deleted.pdf"));
        QVERIFY(exported(QStringLiteral("pdf"), QStringLiteral("deleted.pdf")).startsWith("%PDF"));
        QProcess text2;
        text2.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        QVERIFY(text2.waitForFinished(60000));
        const QString drawn = QString::fromUtf8(text2.readAllStandardOutput());
        QVERIFY2(drawn.contains(QStringLiteral("Recently Deleted")), qPrintable(drawn));
        QCOMPARE(drawn.count(QStringLiteral("Recently Deleted")), 1);
        QVERIFY(drawn.indexOf(QStringLiteral("Gone but")) <
                drawn.indexOf(QStringLiteral("Recently Deleted")));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCliHiddenMessages)
#include "tst_clihiddenmessages.moc"
