#include "common/testregistration.h"
#include "reader/pollpayload.h"
#include "reader/smsreaderservice.h"
#include "sample/pollpayloads.h"
#include "sample/smsdatabasebuilder.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;
using namespace quorlin::sample;

namespace {

// One vote row of a fixture: who sent it, what it points at, its payload and its text.
struct VoteRow {
    int sender = 0; // 0 for me, else the handle's row id
    QString target = QStringLiteral("p:0/POLL");
    std::optional<QByteArray> payload;
    std::optional<QString> text;
};
using VoteRows = QList<VoteRow>;

const QList<PollChoiceRow> lunchChoices = {{QStringLiteral("A-1"), QStringLiteral("Pizza")},
                                           {QStringLiteral("B-2"), QStringLiteral("Sushi")}};

QByteArray lunchPoll()
{
    return pollPayloadData(QStringLiteral("Where for lunch?"), lunchChoices);
}

QByteArray votes(const QStringList &ids)
{
    return pollVotePayloadData(ids);
}

} // namespace

Q_DECLARE_METATYPE(VoteRows)

// Polls and their votes, and Genmoji, read from an sms.db in the phone's layout.
class TestPollsAndGenmoji : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;

    std::unique_ptr<SMSReaderService> open(const SmsDatabaseBuilder &builder,
                                           DatabaseLayout layout = DatabaseLayout::current)
    {
        const QString path = m_dir.filePath(QStringLiteral("sms%1.db").arg(++m_count));
        builder.writeTo(path, layout);
        return std::make_unique<SMSReaderService>(path);
    }

private slots:
    void payloadForms_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("choices");

        const QByteArray json = pollJson(QStringLiteral("Lunch?"), lunchChoices);
        const QString base64 = QString::fromLatin1(json.toBase64());
        const QString urlSafe = QString::fromLatin1(
            json.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
        QTest::newRow("data address") << pollDataURL(json) << "Lunch?" << 2;
        QTest::newRow("url-safe, no padding") << "data:," + urlSafe << "Lunch?" << 2;
        QTest::newRow("query item") << "data:?ver=1&data=" +
                                           QString::fromLatin1(QUrl::toPercentEncoding(base64))
                                    << "Lunch?" << 2;
        QTest::newRow("bare query") << "https://example.com/poll?" + urlSafe << "Lunch?" << 2;
        QTest::newRow("fragment") << "https://example.com/poll#" + urlSafe << "Lunch?" << 2;
        QTest::newRow("root without item")
            << "data:," + QString::fromLatin1(
                              QByteArray(R"({"question":"Q","options":[{"identifier":"x","title":"X"}]})")
                                  .toBase64())
            << "Q" << 1;
        QTest::newRow("not base64") << "data:,%%%not-json"
                                    << "" << -1;
        QTest::newRow("json without a poll")
            << "data:," + QString::fromLatin1(QByteArray(R"({"item":{"size":3}})").toBase64()) << "" << -1;
        QTest::newRow("json array") << "data:," + QString::fromLatin1(QByteArray("[1,2]").toBase64()) << ""
                                    << -1;
        QTest::newRow("empty") << ""
                               << "" << -1;
    }
    void payloadForms()
    {
        QFETCH(QString, address);
        QFETCH(QString, question);
        QFETCH(int, choices);
        const std::optional<PollPayload> payload = readPollURL(address);
        if (choices < 0) {
            QVERIFY(!payload);
            return;
        }
        QVERIFY(payload);
        QCOMPARE(payload->question, question);
        QCOMPARE(payload->choices.size(), choices);
        QVERIFY(!payload->votedIds);
        // The same address inside a balloon's archive reads the same.
        QCOMPARE(readPollPayload(messageAppPayloadData(address)), payload);
    }

    void unreadablePayloads()
    {
        QVERIFY(!readPollPayload(std::nullopt));
        QVERIFY(!readPollPayload(QByteArray()));
        QVERIFY(!readPollPayload(QByteArray("bplist00 garbage of no use")));
        QVERIFY(!readPollPayload(QByteArray(2 * 1024 * 1024, 'x')));
        const std::optional<PollPayload> vote = readPollPayload(votes({QStringLiteral("A-1")}));
        QVERIFY(vote);
        QCOMPARE(vote->votedIds, QStringList{QStringLiteral("A-1")});
    }

    void archivesOfAnotherWriter()
    {
        // The fuzzer's seeds, written by Python's plistlib rather than by the fixture builder.
        const QString seeds = QStringLiteral(QUORLIN_SOURCE_DIR "/fuzz/seeds/pollpayload/");
        QFile poll(seeds + QStringLiteral("poll.bplist"));
        QVERIFY(poll.open(QIODevice::ReadOnly));
        const std::optional<PollPayload> question = readPollPayload(poll.readAll());
        QVERIFY(question);
        QCOMPARE(question->question, QStringLiteral("Where for lunch?"));
        QCOMPARE(question->choices.size(), 2);
        QCOMPARE(question->choices.at(1).text, QStringLiteral("Sushi"));
        QFile vote(seeds + QStringLiteral("vote.bplist"));
        QVERIFY(vote.open(QIODevice::ReadOnly));
        const std::optional<PollPayload> votes = readPollPayload(vote.readAll());
        QVERIFY(votes);
        QCOMPARE(votes->votedIds, QStringList{QStringLiteral("P")});
    }

    void manyChoicesAreCut()
    {
        QList<PollChoiceRow> choices;
        for (int i = 0; i < 1000; ++i)
            choices.append({QString::number(i), QStringLiteral("Choice %1").arg(i)});
        const std::optional<PollPayload> payload =
            readPollPayload(pollPayloadData(QStringLiteral("Many"), choices));
        QVERIFY(payload);
        QCOMPARE(payload->choices.size(), 256);
        QCOMPARE(payload->choices.last().text, QStringLiteral("Choice 255"));
    }

    void votesThroughReader_data()
    {
        QTest::addColumn<std::optional<QByteArray>>("pollPayload");
        QTest::addColumn<VoteRows>("voteRows");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");

        const std::optional<QByteArray> poll = lunchPoll();
        QTest::newRow("votes by me and two others")
            << poll
            << VoteRows{{1, "p:0/POLL", votes({"A-1"}), {}},
                        {0, "POLL", votes({"B-2"}), {}},
                        {2, "bp:POLL", votes({"A-1"}), {}}}
            << "Poll: Where for lunch?"
            << QStringList{"Pizza: 2 votes (+15550001, +15550002)", "Sushi: 1 vote (Me)"};
        QTest::newRow("a changed vote counts once")
            << poll << VoteRows{{1, "p:0/POLL", votes({"A-1"}), {}}, {1, "p:0/POLL", votes({"B-2"}), {}}}
            << "Poll: Where for lunch?" << QStringList{"Pizza: 0 votes", "Sushi: 1 vote (+15550001)"};
        QTest::newRow("untied votes are other votes")
            << poll
            << VoteRows{{1, "p:0/POLL", votes({"Z-9"}), {}},
                        {2, "p:0/POLL", QByteArray("junk"), QString("Sushi")},
                        {0, "p:0/POLL", std::nullopt, {}}}
            << "Poll: Where for lunch?"
            << QStringList{"Pizza: 0 votes", "Sushi: 1 vote (+15550002)",
                           "Other votes: 2 votes (+15550001, Me)"};
        QTest::newRow("votes on another message are not counted")
            << poll << VoteRows{{1, "p:0/OTHER", votes({"A-1"}), {}}} << "Poll: Where for lunch?"
            << QStringList{"Pizza: 0 votes", "Sushi: 0 votes"};
        QTest::newRow("unreadable poll") << std::optional<QByteArray>(QByteArray("not an archive"))
                                         << VoteRows{{1, "p:0/POLL", votes({"A-1"}), {}}} << "Poll"
                                         << QStringList{"Other votes: 1 vote (+15550001)"};
        QTest::newRow("no payload at all")
            << std::optional<QByteArray>() << VoteRows{} << "Poll" << QStringList{};
    }
    void votesThroughReader()
    {
        QFETCH(std::optional<QByteArray>, pollPayload);
        QFETCH(VoteRows, voteRows);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);

        SmsDatabaseBuilder builder;
        const qint64 first = builder.addHandle(QStringLiteral("+15550001"));
        const qint64 second = builder.addHandle(QStringLiteral("+15550002"));
        ChatRow chat = chatRow(QStringLiteral("iMessage;+;chat1"), QStringLiteral("chat1"));
        chat.handleIds = {first, second};
        const qint64 chatId = builder.addChat(chat);
        MessageRow pollRow;
        pollRow.guid = QStringLiteral("POLL");
        pollRow.text = QString(QChar(0xFFFC));
        pollRow.date = 1'000;
        pollRow.isFromMe = 1;
        pollRow.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
        pollRow.payloadData = pollPayload;
        pollRow.chatIds = {chatId};
        builder.addMessage(pollRow);
        MessageRow other;
        other.guid = QStringLiteral("OTHER");
        other.text = QStringLiteral("Something else");
        other.date = 2'000;
        other.handleId = first;
        other.chatIds = {chatId};
        builder.addMessage(other);
        qint64 date = 3'000;
        for (const VoteRow &vote : voteRows) {
            MessageRow row;
            row.guid = QStringLiteral("VOTE-%1").arg(date);
            row.text = vote.text;
            row.date = date++;
            row.isFromMe = vote.sender == 0 ? 1 : 0;
            row.handleId = vote.sender;
            row.associatedMessageGuid = vote.target;
            row.associatedMessageType = 4000;
            row.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
            row.payloadData = vote.payload;
            row.chatIds = {chatId};
            builder.addMessage(row);
        }

        const auto reader = open(builder);
        const QList<Message> messages = reader->fetchMessages({chatId});
        // Votes are never messages of their own; the poll is never dropped.
        QCOMPARE(messages.size(), 2);
        const Message &poll = messages.first();
        QCOMPARE(poll.kind(), QStringLiteral("poll"));
        QVERIFY(poll.poll);
        QCOMPARE(poll.poll->title(), title);
        QCOMPARE(poll.exportBody(), title);
        QCOMPARE(poll.poll->optionLines({}), lines);
        QVERIFY(!messages.last().poll);
    }

    void genmojiThroughReader_data()
    {
        QTest::addColumn<DatabaseLayout>("layout");
        QTest::addColumn<QStringList>("descriptions"); // "-" for an attachment that is no Genmoji

        QTest::newRow("iOS 18") << DatabaseLayout::current << QStringList{"smiling cactus", "", "-"};
        QTest::newRow("before iOS 14") << DatabaseLayout::iOS10to13 << QStringList{"-", "-", "-"};
    }
    void genmojiThroughReader()
    {
        QFETCH(DatabaseLayout, layout);
        QFETCH(QStringList, descriptions);

        SmsDatabaseBuilder builder;
        const auto [handle, chatId] = builder.addOneToOneChat(QStringLiteral("+15550001"));
        MessageRow row;
        row.guid = QStringLiteral("G");
        row.text = QStringLiteral("Look ") + QChar(0xFFFC) + QChar(0xFFFC) + QChar(0xFFFC);
        row.date = 1'000;
        row.handleId = handle;
        row.chatIds = {chatId};
        const qint64 message = builder.addMessage(row);
        AttachmentRow described;
        described.guid = QStringLiteral("AT-1");
        described.filename = QStringLiteral("~/Library/SMS/Attachments/aa/1/genmoji.png");
        described.mimeType = QStringLiteral("image/png");
        described.emojiImageShortDescription = QStringLiteral("smiling cactus");
        described.emojiImageContentIdentifier = QStringLiteral("E1B2");
        builder.addAttachment(message, described);
        AttachmentRow identified = described;
        identified.guid = QStringLiteral("AT-2");
        identified.emojiImageShortDescription = QString(); // an empty column, the identifier set
        builder.addAttachment(message, identified);
        AttachmentRow picture = described;
        picture.guid = QStringLiteral("AT-3");
        picture.emojiImageShortDescription.reset();
        picture.emojiImageContentIdentifier.reset();
        builder.addAttachment(message, picture);

        const auto reader = open(builder, layout);
        const QList<Message> messages = reader->fetchMessages({chatId});
        QCOMPARE(messages.size(), 1);
        QStringList found;
        for (const Attachment &attachment : messages.first().attachments)
            found << attachment.genmojiDescription.value_or(QStringLiteral("-"));
        QCOMPARE(found, descriptions);
        if (layout == DatabaseLayout::current) {
            QCOMPARE(messages.first().exportBody(),
                     "Look [Genmoji: smiling cactus][Genmoji]" + QString(QChar(0xFFFC)));
        }
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestPollsAndGenmoji)
#include "tst_pollsandgenmoji.moc"
