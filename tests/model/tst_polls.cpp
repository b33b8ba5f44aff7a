#include "common/testregistration.h"
#include "model/message.h"
#include "model/poll.h"

#include <QTest>

using namespace quorlin;

namespace {

using Ballots = QList<PollBallot>;

PollPayload question(const QString &text)
{
    PollPayload payload;
    payload.question = text;
    payload.choices = {{QStringLiteral("A"), QStringLiteral("Pizza")},
                       {QStringLiteral("B"), QStringLiteral("Sushi")}};
    return payload;
}

PollBallot vote(const QString &voter, const QStringList &ids)
{
    PollPayload payload;
    payload.votedIds = ids;
    return {voter, payload, QString()};
}

PollBallot unreadable(const QString &voter, const QString &text)
{
    return {voter, std::nullopt, text};
}

Attachment genmoji(const std::optional<QString> &description)
{
    Attachment attachment;
    attachment.kind = Attachment::Kind::image;
    attachment.originalFilename = QStringLiteral("genmoji.png");
    attachment.genmojiDescription = description;
    return attachment;
}

} // namespace

Q_DECLARE_METATYPE(std::optional<quorlin::PollPayload>)

// How the votes of a poll are counted, and how a poll and a Genmoji are written as text.
class TestPolls : public QObject {
    Q_OBJECT

private slots:
    void tally_data()
    {
        QTest::addColumn<std::optional<PollPayload>>("creation");
        QTest::addColumn<Ballots>("ballots");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("lines");

        const auto poll = std::optional(question(QStringLiteral("Lunch?")));
        QTest::newRow("no votes") << poll << Ballots{} << "Poll: Lunch?"
                                  << QStringList{"Pizza: 0 votes", "Sushi: 0 votes"};
        QTest::newRow("one each, in voting order")
            << poll << Ballots{vote("+1555", {"B"}), vote("Me", {"A"}), vote("+1666", {"B"})}
            << "Poll: Lunch?" << QStringList{"Pizza: 1 vote (Me)", "Sushi: 2 votes (+1555, +1666)"};
        QTest::newRow("a later vote replaces the earlier")
            << poll << Ballots{vote("+1555", {"A"}), vote("+1555", {"B"})} << "Poll: Lunch?"
            << QStringList{"Pizza: 0 votes", "Sushi: 1 vote (+1555)"};
        QTest::newRow("several choices at once") << poll << Ballots{vote("Me", {"A", "B"})} << "Poll: Lunch?"
                                                 << QStringList{"Pizza: 1 vote (Me)", "Sushi: 1 vote (Me)"};
        QTest::newRow("every vote taken back")
            << poll << Ballots{vote("Me", {"A"}), vote("Me", {})} << "Poll: Lunch?"
            << QStringList{"Pizza: 0 votes", "Sushi: 0 votes"};
        QTest::newRow("unknown choice is an other vote")
            << poll << Ballots{vote("+1555", {"Z"}), vote("Me", {""})} << "Poll: Lunch?"
            << QStringList{"Pizza: 0 votes", "Sushi: 0 votes", "Other votes: 2 votes (+1555, Me)"};
        QTest::newRow("unreadable vote tied by its text")
            << poll
            << Ballots{unreadable("+1555", " Sushi "), unreadable("Me", "Tacos"), unreadable("Unknown", "")}
            << "Poll: Lunch?"
            << QStringList{"Pizza: 0 votes", "Sushi: 1 vote (+1555)", "Other votes: 2 votes (Me, Unknown)"};

        PollPayload added;
        added.choices = {{QStringLiteral("C"), QStringLiteral("Tacos")},
                         {QStringLiteral("A"), QStringLiteral("Pizza again")}};
        added.votedIds = QStringList{QStringLiteral("C")};
        QTest::newRow("a vote adds a choice once")
            << poll << Ballots{{QStringLiteral("+1555"), added, QString()}} << "Poll: Lunch?"
            << QStringList{"Pizza: 0 votes", "Sushi: 0 votes", "Tacos: 1 vote (+1555)"};

        QTest::newRow("unreadable poll, no votes")
            << std::optional<PollPayload>() << Ballots{} << "Poll" << QStringList{};
        QTest::newRow("unreadable poll, votes are other votes")
            << std::optional<PollPayload>() << Ballots{vote("Me", {"A"}), unreadable("+1555", "Pizza")}
            << "Poll" << QStringList{"Other votes: 2 votes (Me, +1555)"};
        PollPayload questionOnly;
        questionOnly.question = QStringLiteral("  Movie night?  ");
        QTest::newRow("question alone")
            << std::optional(questionOnly) << Ballots{} << "Poll: Movie night?" << QStringList{};
    }
    void tally()
    {
        QFETCH(std::optional<PollPayload>, creation);
        QFETCH(Ballots, ballots);
        QFETCH(QString, title);
        QFETCH(QStringList, lines);
        const Poll poll = tallyPoll(creation, ballots);
        QCOMPARE(poll.title(), title);
        QCOMPARE(poll.optionLines({}), lines);
    }

    void votersAreNamedFromContacts()
    {
        Poll poll = tallyPoll(question(QStringLiteral("Lunch?")), {vote("+1555", {"A"}), vote("Me", {"A"})});
        ContactsByHandle contacts;
        contacts.insert(QStringLiteral("+1555"),
                        Contact{1, QStringLiteral("Ana Ruiz"), QStringLiteral("Ana"), {}});
        QCOMPARE(poll.optionLines(contacts).first(), QStringLiteral("Pizza: 2 votes (Ana Ruiz, Me)"));

        // Kept on the message behind a pointer, compared by what it holds.
        Message a;
        Message b = a;
        a.poll = PollRef(poll);
        QVERIFY(a != b);
        b.poll = PollRef(poll);
        QCOMPARE(a, b);
        QCOMPARE(a.exportBody(), QStringLiteral("Poll: Lunch?"));
        QCOMPARE(a.kind(), QStringLiteral("text")); // no balloon: only a Polls balloon makes the kind
        a.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
        QCOMPARE(a.kind(), QStringLiteral("poll"));
        a.poll = PollRef();
        QCOMPARE(a.exportBody(), QStringLiteral("Poll"));
    }

    void genmojiLabels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<Attachment>>("attachments");
        QTest::addColumn<QString>("body");

        const QString slot(QChar(0xFFFC));
        Attachment picture;
        picture.kind = Attachment::Kind::image;
        QTest::newRow("alone") << slot << QList<Attachment>{genmoji(QStringLiteral("cat in a hat"))}
                               << "[Genmoji: cat in a hat]";
        QTest::newRow("within text") << "Look " + slot + " here!"
                                     << QList<Attachment>{genmoji(QStringLiteral("cat in a hat"))}
                                     << "Look [Genmoji: cat in a hat] here!";
        QTest::newRow("second of two")
            << slot + " and " + slot << QList<Attachment>{picture, genmoji(QStringLiteral("dancing taco"))}
            << slot + " and [Genmoji: dancing taco]";
        QTest::newRow("no place in the text")
            << "Hi" << QList<Attachment>{genmoji(QStringLiteral("owl"))} << "Hi [Genmoji: owl]";
        QTest::newRow("no text") << "" << QList<Attachment>{genmoji(QStringLiteral("owl"))}
                                 << "[Genmoji: owl]";
        QTest::newRow("no description") << slot << QList<Attachment>{genmoji(QString())} << "[Genmoji]";
        QTest::newRow("not a Genmoji") << slot << QList<Attachment>{picture} << slot;
    }
    void genmojiLabels()
    {
        QFETCH(QString, text);
        QFETCH(QList<Attachment>, attachments);
        QFETCH(QString, body);
        Message message;
        message.message = text;
        message.attachments = attachments;
        QCOMPARE(message.exportBody(), body);
    }

    void genmojiNames()
    {
        QCOMPARE(genmojiName(genmoji(QStringLiteral(" owl "))), QStringLiteral("owl"));
        QCOMPARE(genmojiName(genmoji(QString())), QStringLiteral("Genmoji"));
        QCOMPARE(genmojiLabel(genmoji(std::nullopt)), QStringLiteral("[Genmoji]"));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestPolls)
#include "tst_polls.moc"
