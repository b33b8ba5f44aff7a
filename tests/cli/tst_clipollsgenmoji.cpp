#include "common/clirunner.h"
#include "common/fixturedates.h"
#include "common/scratchfiles.h"
#include "common/testregistration.h"
#include "sample/addressbookbuilder.h"
#include "sample/pollpayloads.h"
#include "sample/smsdatabasebuilder.h"
#include "sample/snapshotbuilder.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

const QString replacement = QString(QChar(0xFFFC));

// What every text format says of the poll: its title, then each option with its votes, voters by
// contact name where the address book knows them.
const QStringList pollLines = {
    QStringLiteral("Poll: Where for lunch?"),
    QStringLiteral("Pizza: 2 votes (Ana Ruiz, +15557770002)"),
    QStringLiteral("Sushi: 1 vote (Me)"),
    QStringLiteral("Tacos: 0 votes"),
    QStringLiteral("Other votes: 1 vote (+15557770003)"),
};

} // namespace

// A poll with its votes, a poll whose payload cannot be read and two Genmoji, read from a database in
// the phone's layout and written by every exporter and by messages --json.
class TestCliPollsGenmoji : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    QString m_snapshot;

    CliRun run(const QStringList &arguments) const
    {
        return runCli(arguments, homeEnvironment(m_home.path()));
    }

    QString exportPath(const QString &format) const
    {
        return m_home.filePath(QStringLiteral("out-") + format);
    }

    QString exported(const QString &format) const
    {
        return QString::fromUtf8(
            exportAndRead(m_home.path(), m_snapshot, QStringLiteral("1"), format, exportPath(format)));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        m_snapshot = m_home.filePath(QStringLiteral("snapshot"));
        SnapshotBuilder snapshot(m_snapshot);
        AddressBookBuilder book;
        book.addPerson({QStringLiteral("Ana"),
                        QStringLiteral("Ruiz"),
                        {},
                        {},
                        {QStringLiteral("+15557770001")},
                        {},
                        {}});
        book.addTo(snapshot);

        SmsDatabaseBuilder &sms = snapshot.sms();
        const qint64 ana = sms.addHandle(QStringLiteral("+15557770001"));
        const qint64 bo = sms.addHandle(QStringLiteral("+15557770002"));
        const qint64 cy = sms.addHandle(QStringLiteral("+15557770003"));
        ChatRow group = chatRow(QStringLiteral("iMessage;+;chat-lunch"), QStringLiteral("chat-lunch"));
        group.displayName = QStringLiteral("Lunch crew");
        group.roomName = QStringLiteral("chat-lunch");
        group.handleIds = {ana, bo, cy};
        const qint64 chat = sms.addChat(group);

        const auto message = [&](const QString &guid, int minute, qint64 handle) {
            MessageRow row;
            row.guid = guid;
            row.date = onFixtureDay(9, minute);
            row.isFromMe = handle == 0 ? 1 : 0;
            row.handleId = handle;
            row.chatIds = {chat};
            return row;
        };
        MessageRow poll = message(QStringLiteral("POLL"), 0, 0);
        poll.text = replacement;
        poll.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
        poll.payloadData = pollPayloadData(QStringLiteral("Where for lunch?"),
                                           {{QStringLiteral("P"), QStringLiteral("Pizza")},
                                            {QStringLiteral("S"), QStringLiteral("Sushi")},
                                            {QStringLiteral("T"), QStringLiteral("Tacos")}});
        sms.addMessage(poll);
        const auto vote = [&](int minute, qint64 handle, const std::optional<QByteArray> &payload) {
            MessageRow row = message(QStringLiteral("VOTE-%1").arg(minute), minute, handle);
            row.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
            row.associatedMessageGuid = QStringLiteral("p:0/POLL");
            row.associatedMessageType = 4000;
            row.payloadData = payload;
            sms.addMessage(row);
        };
        vote(1, ana, pollVotePayloadData({QStringLiteral("P")}));
        vote(2, bo, pollVotePayloadData({QStringLiteral("S")}));
        vote(3, bo, pollVotePayloadData({QStringLiteral("P")})); // Bo changes his mind
        vote(4, 0, pollVotePayloadData({QStringLiteral("S")}));
        vote(5, cy, QByteArray("unreadable"));

        MessageRow broken = message(QStringLiteral("BROKEN"), 6, ana);
        broken.text = replacement;
        broken.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
        broken.payloadData = QByteArray("not an archive");
        sms.addMessage(broken);

        MessageRow withPicture = message(QStringLiteral("GENMOJI-1"), 7, ana);
        withPicture.text = QStringLiteral("Look ") + replacement;
        const qint64 first = sms.addMessage(withPicture);
        QImage picture(64, 64, QImage::Format_ARGB32);
        picture.fill(QColor(40, 170, 90));
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG"));
        const QString devicePath = QStringLiteral("Library/SMS/Attachments/g1/01/cactus.png");
        AttachmentRow cactus;
        cactus.guid = QStringLiteral("AT-cactus");
        cactus.filename = QStringLiteral("~/") + devicePath;
        cactus.mimeType = QStringLiteral("image/png");
        cactus.transferName = QStringLiteral("cactus.png");
        cactus.totalBytes = png.size();
        cactus.emojiImageShortDescription = QStringLiteral("smiling cactus");
        cactus.emojiImageContentIdentifier = QStringLiteral("GEN-1");
        sms.addAttachment(first, cactus);
        snapshot.addFile(QStringLiteral("MediaDomain"), devicePath, png);

        MessageRow withoutPicture = message(QStringLiteral("GENMOJI-2"), 8, bo);
        withoutPicture.text = replacement;
        const qint64 second = sms.addMessage(withoutPicture);
        AttachmentRow taco = cactus;
        taco.guid = QStringLiteral("AT-taco");
        taco.filename = QStringLiteral("~/Library/SMS/Attachments/g2/02/taco.png"); // not in the backup
        taco.transferName = QStringLiteral("taco.png");
        taco.emojiImageShortDescription = QStringLiteral("dancing taco");
        taco.emojiImageContentIdentifier = QStringLiteral("GEN-2");
        sms.addAttachment(second, taco);
        snapshot.write();
    }

    void text()
    {
        const QString text = exported(QStringLiteral("text"));
        QVERIFY2(text.contains(QStringLiteral("[Me] 6/1/25 9:00 AM: ") +
                               pollLines.join(QStringLiteral("\n  ")) + QStringLiteral("\n[Ana Ruiz]")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("[Ana Ruiz] 6/1/25 9:06 AM: Poll\n")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("[Ana Ruiz] 6/1/25 9:07 AM: Look [Genmoji: smiling cactus]\n")));
        QVERIFY(text.endsWith(QStringLiteral("[+15557770002] 6/1/25 9:08 AM: [Genmoji: dancing taco]")));
        // Votes are no entries of their own, and a Genmoji is no listed attachment.
        QVERIFY(!text.contains(QStringLiteral("9:01 AM")));
        QVERIFY(!text.contains(QStringLiteral("[Attachments")));
    }

    void csv()
    {
        const QString csv = exported(QStringLiteral("csv"));
        QVERIFY2(
            csv.contains(QStringLiteral(",\"") + pollLines.join(QLatin1Char('\n')) + QStringLiteral("\",")),
            qPrintable(csv));
        QVERIFY(csv.contains(QStringLiteral(",\"Poll\",")));
        QVERIFY(csv.contains(QStringLiteral(",\"Look [Genmoji: smiling cactus]\",\"\",\"\",\"\",\"\"")));
        QVERIFY(csv.contains(QStringLiteral(",\"[Genmoji: dancing taco]\",\"\",\"\",\"\",\"\"")));
        QVERIFY(!csv.contains(QStringLiteral("9:03 AM")));
    }

    void html()
    {
        const QString html = exported(QStringLiteral("html"));
        QVERIFY2(html.contains(
                     QStringLiteral("<div class='poll'><div class='poll-title'>Poll: Where for lunch?</div>"
                                    "<ul class='poll-options'><li class='option'><span class='poll-votes'>"
                                    "2 votes</span><span class='poll-option'>Pizza</span><span "
                                    "class='poll-voters'>Ana Ruiz, +15557770002</span></li>")),
                 qPrintable(html));
        QVERIFY(
            html.contains(QStringLiteral("<li class='option'><span class='poll-votes'>0 votes</span><span "
                                         "class='poll-option'>Tacos</span></li>")));
        QVERIFY(html.contains(QStringLiteral("<li class='other'><span class='poll-votes'>1 vote</span><span "
                                             "class='poll-option'>Other votes</span><span "
                                             "class='poll-voters'>+15557770003</span></li></ul></div>")));
        QVERIFY(html.contains(QStringLiteral("<div class='poll'><div class='poll-title'>Poll</div></div>")));
        // The Genmoji in its place in the text, at text size, described; the missing one as its label.
        const QRegularExpression inline_(QStringLiteral("Look <img class='genmoji' src='[^']+cactus\\.png' "
                                                        "alt='smiling cactus'></div>"));
        QVERIFY2(inline_.match(html).hasMatch(), qPrintable(html));
        QVERIFY(html.contains(
            QStringLiteral("<span class='genmoji missing'>[Genmoji: dancing taco]</span></div>")));
        QVERIFY(html.contains(QStringLiteral("img.genmoji { height: 1.2em;")));
        QCOMPARE(html.count(QStringLiteral("<img")), 1);
    }

    void pdf()
    {
        QVERIFY(exported(QStringLiteral("pdf")).startsWith(QStringLiteral("%PDF")));
        const CliRun pdftotext = runProgram(
            QStringLiteral("pdftotext"),
            {QStringLiteral("-raw"), exportPath(QStringLiteral("pdf")), QStringLiteral("-")}, {}, 60000);
        QCOMPARE(pdftotext.exitCode, 0);
        const QString drawn = QString::fromUtf8(pdftotext.out);
        qsizetype at = drawn.indexOf(pollLines.first());
        QVERIFY2(at >= 0, qPrintable(drawn));
        for (const QString &line : pollLines.mid(1)) {
            const qsizetype next = drawn.indexOf(QStringLiteral("\u2022 ") + line, at);
            QVERIFY2(next > at, qPrintable(line + QStringLiteral(" in ") + drawn));
            at = next;
        }
        QVERIFY(drawn.contains(QStringLiteral("Look [Genmoji: smiling cactus]")));
        QVERIFY(drawn.contains(QStringLiteral("[Genmoji: dancing taco]")));

        // The one picture drawn is the Genmoji, at text size: 64 pixels in 16 points, 288 per inch.
        const CliRun pdfimages =
            runProgram(QStringLiteral("pdfimages"),
                       {QStringLiteral("-list"), exportPath(QStringLiteral("pdf"))}, {}, 60000);
        QCOMPARE(pdfimages.exitCode, 0);
        const QStringList rows =
            QString::fromUtf8(pdfimages.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        const QStringList images =
            rows.filter(QRegularExpression(QStringLiteral("^\\s*\\d+\\s+\\d+\\s+image")));
        QCOMPARE(images.size(), 1);
        const QStringList fields = images.first().simplified().split(QLatin1Char(' '));
        QCOMPARE(fields.at(3), QStringLiteral("64"));
        QVERIFY2(fields.at(12).toInt() >= 280, qPrintable(images.first()));
    }

    void messagesListing()
    {
        const CliRun result = run({QStringLiteral("messages"), m_snapshot, QStringLiteral("1")});
        QCOMPARE(result.exitCode, 0);
        const QString out = QString::fromUtf8(result.out);
        QVERIFY2(out.contains(QStringLiteral("Me: ") + pollLines.join(QStringLiteral("\n    ")) +
                              QLatin1Char('\n')),
                 qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("Ana Ruiz: Look [Genmoji: smiling cactus]\n")));
    }

    void json()
    {
        const CliRun result =
            run({QStringLiteral("messages"), m_snapshot, QStringLiteral("1"), QStringLiteral("--json")});
        QCOMPARE(result.exitCode, 0);
        const QJsonArray items =
            QJsonDocument::fromJson(result.out).object().value(QStringLiteral("items")).toArray();
        QCOMPARE(items.size(), 4); // the votes are counted on the poll, not listed
        const QJsonObject poll = items.at(0).toObject();
        QCOMPARE(poll.value(QStringLiteral("kind")).toString(), QStringLiteral("poll"));
        const QJsonObject content = poll.value(QStringLiteral("poll")).toObject();
        QCOMPARE(content.value(QStringLiteral("question")).toString(), QStringLiteral("Where for lunch?"));
        const QJsonArray options = content.value(QStringLiteral("options")).toArray();
        QCOMPARE(options.size(), 3);
        const QJsonObject pizza = options.at(0).toObject();
        QCOMPARE(pizza.value(QStringLiteral("text")).toString(), QStringLiteral("Pizza"));
        QCOMPARE(pizza.value(QStringLiteral("votes")).toInt(), 2);
        QCOMPARE(pizza.value(QStringLiteral("voters")).toArray(),
                 QJsonArray({QStringLiteral("+15557770001"), QStringLiteral("+15557770002")}));
        QCOMPARE(pizza.value(QStringLiteral("voterNames")).toArray(),
                 QJsonArray({QStringLiteral("Ana Ruiz"), QStringLiteral("+15557770002")}));
        QCOMPARE(options.at(1).toObject().value(QStringLiteral("voters")).toArray(),
                 QJsonArray({QStringLiteral("Me")}));
        QCOMPARE(
            content.value(QStringLiteral("otherVotes")).toObject().value(QStringLiteral("votes")).toInt(), 1);

        const QJsonObject broken = items.at(1).toObject();
        QCOMPARE(broken.value(QStringLiteral("kind")).toString(), QStringLiteral("poll"));
        QVERIFY(broken.value(QStringLiteral("poll")).toObject().value(QStringLiteral("question")).isNull());
        QCOMPARE(
            broken.value(QStringLiteral("poll")).toObject().value(QStringLiteral("options")).toArray().size(),
            0);

        const QJsonObject genmoji = items.at(2).toObject();
        QCOMPARE(genmoji.value(QStringLiteral("kind")).toString(), QStringLiteral("text"));
        const QJsonObject attachment =
            genmoji.value(QStringLiteral("attachments")).toArray().at(0).toObject();
        QCOMPARE(attachment.value(QStringLiteral("genmojiDescription")).toString(),
                 QStringLiteral("smiling cactus"));
        QCOMPARE(items.at(3).toObject().value(QStringLiteral("kind")).toString(),
                 QStringLiteral("attachment"));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestCliPollsGenmoji)
#include "tst_clipollsgenmoji.moc"
