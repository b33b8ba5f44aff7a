#include "app/messagelistmodel.h"
#include "app/pollcard.h"
#include "common/testregistration.h"
#include "support/mediaurl.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace quorlin;

namespace {

using Role = MessageListModel::Role;

Poll lunchPoll()
{
    PollPayload creation;
    creation.question = QStringLiteral("Lunch?");
    creation.choices = {{QStringLiteral("A"), QStringLiteral("Pizza")},
                        {QStringLiteral("B"), QStringLiteral("Sushi")}};
    PollPayload ana;
    ana.votedIds = QStringList{QStringLiteral("A")};
    PollPayload stray;
    stray.votedIds = QStringList{QStringLiteral("Z")};
    return tallyPoll(creation, {{QStringLiteral("+1555"), ana, {}},
                                {QStringLiteral("Me"), ana, {}},
                                {QStringLiteral("+1666"), stray, {}}});
}

QVariant roleValue(const MessageListModel &model, int row, int role)
{
    return model.data(model.index(row), role);
}

} // namespace

// What the message list computes for a poll's card and for Genmoji among the text.
class TestPollAndGenmojiRows : public QObject {
    Q_OBJECT

    QTemporaryDir m_files;

private slots:
    void pollCard_data()
    {
        QTest::addColumn<bool>("named");
        QTest::addColumn<QStringList>("accessibleNames");
        QTest::newRow("by handle") << false
                                   << QStringList{"Pizza, 2 votes: +1555, Me", "Sushi, 0 votes",
                                                  "Other votes, 1 vote: +1666"};
        QTest::newRow("by contact name")
            << true
            << QStringList{"Pizza, 2 votes: Ana Ruiz, Me", "Sushi, 0 votes", "Other votes, 1 vote: +1666"};
    }
    void pollCard()
    {
        QFETCH(bool, named);
        QFETCH(QStringList, accessibleNames);
        ContactsByHandle contacts;
        if (named)
            contacts.insert(QStringLiteral("+1555"),
                            Contact{1, QStringLiteral("Ana Ruiz"), QStringLiteral("Ana"), {}});
        const QVariantMap card = pollCardValues(lunchPoll(), contacts);
        QCOMPARE(card.value(QStringLiteral("title")).toString(), QStringLiteral("Poll: Lunch?"));
        const QVariantList options = card.value(QStringLiteral("options")).toList();
        QStringList names;
        for (const QVariant &option : options)
            names << option.toMap().value(QStringLiteral("accessibleName")).toString();
        QCOMPARE(names, accessibleNames);
        QCOMPARE(options.at(0).toMap().value(QStringLiteral("votes")).toString(), QStringLiteral("2 votes"));
        QCOMPARE(options.at(1).toMap().value(QStringLiteral("voters")).toString(), QString());
        QCOMPARE(options.at(2).toMap().value(QStringLiteral("other")).toBool(), true);
        QCOMPARE(options.at(0).toMap().value(QStringLiteral("other")).toBool(), false);
    }

    void rows()
    {
        const QString file = m_files.filePath(QStringLiteral("cactus.png"));
        QFile png(file);
        QVERIFY(png.open(QIODevice::WriteOnly));
        png.write("png");
        png.close();

        Chat chat;
        Message poll;
        poll.direction = Message::Direction::out;
        poll.message = QString(QChar(0xFFFC));
        poll.balloonBundleId = QStringLiteral("com.apple.messages.Polls");
        poll.poll = PollRef(lunchPoll());
        chat.items << poll;

        Message genmoji;
        genmoji.sender = QStringLiteral("+1555");
        genmoji.message = QStringLiteral("Look ") + QChar(0xFFFC) + QChar(0xFFFC);
        Attachment cactus;
        cactus.kind = Attachment::Kind::image;
        cactus.filePath = file;
        cactus.originalFilename = QStringLiteral("cactus.png");
        cactus.genmojiDescription = QStringLiteral("smiling cactus");
        Attachment missing = cactus;
        missing.filePath.clear();
        missing.genmojiDescription = QString();
        genmoji.attachments = {cactus, missing};
        chat.items << genmoji;

        Message alone = genmoji;
        alone.message = QString(QChar(0xFFFC));
        alone.attachments = {cactus};
        chat.items << alone;

        MessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setChat(&chat);
        QCOMPARE(model.roleNames().value(Role::PollRole), QByteArray("poll"));
        QCOMPARE(model.roleNames().value(Role::GenmojiRole), QByteArray("genmoji"));

        // The poll: its own form and card, no text of its own, read out with its options.
        QCOMPARE(roleValue(model, 0, Role::BodyFormRole).toInt(), int(BodyForm::Poll));
        QCOMPARE(roleValue(model, 0, Role::HasTextRole).toBool(), false);
        QCOMPARE(roleValue(model, 0, Role::PollRole).toMap().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Poll: Lunch?"));
        QVERIFY(roleValue(model, 0, Role::AccessibleNameRole)
                    .toString()
                    .contains(QStringLiteral("Poll: Lunch?, Pizza: 2 votes (+1555, Me), Sushi: 0 votes")));
        QVERIFY(roleValue(model, 1, Role::PollRole).toMap().isEmpty());

        // Genmoji: shown within the text, each by its description; not listed as attachments.
        QCOMPARE(roleValue(model, 1, Role::BodyFormRole).toInt(), int(BodyForm::Bubble));
        const QVariantList glyphs = roleValue(model, 1, Role::GenmojiRole).toList();
        QCOMPARE(glyphs.size(), 2);
        QCOMPARE(glyphs.at(0).toMap().value(QStringLiteral("name")).toString(),
                 QStringLiteral("smiling cactus"));
        QCOMPARE(glyphs.at(0).toMap().value(QStringLiteral("available")).toBool(), true);
        QCOMPARE(glyphs.at(0).toMap().value(QStringLiteral("filePath")).toString(), file);
        QCOMPARE(glyphs.at(1).toMap().value(QStringLiteral("name")).toString(), QStringLiteral("Genmoji"));
        QCOMPARE(glyphs.at(1).toMap().value(QStringLiteral("available")).toBool(), false);
        for (const QVariant &cell : roleValue(model, 1, Role::AttachmentsRole).toList())
            QCOMPARE(cell.toMap().value(QStringLiteral("display")).toInt(), int(bubble::Display::Genmoji));
        QCOMPARE(roleValue(model, 1, Role::HasTextRole).toBool(), true);
        // Each Genmoji is a picture in its place within the text, at the text's height, described by
        // its alt text; one without its file is written as its label. The character that places it
        // is never drawn: a text item would draw nothing of its line.
        const QString picture =
            QStringLiteral("<img src=\"") +
            MediaRequest{MediaRequest::Kind::picture, file, 0}.url().toString() +
            QStringLiteral("\" width=\"17\" height=\"17\" align=\"middle\" alt=\"smiling cactus\">");
        const QString rich = roleValue(model, 1, Role::RichTextRole).toString();
        QVERIFY2(rich.contains(QStringLiteral("Look ") + picture + QStringLiteral("[Genmoji]")) &&
                     !rich.contains(QChar(0xFFFC)),
                 qPrintable(rich));
        // Copy takes the labels.
        QCOMPARE(roleValue(model, 1, Role::PlainTextRole).toString(),
                 QStringLiteral("Look [Genmoji: smiling cactus][Genmoji]"));
        QCOMPARE(roleValue(model, 1, Role::AccessibleNameRole).toString(),
                 QStringLiteral("+1555, Look [Genmoji: smiling cactus][Genmoji]"));
        // A Genmoji sent alone is a text of its picture, no emoji-only or sticker body.
        QCOMPARE(roleValue(model, 2, Role::HasTextRole).toBool(), true);
        QVERIFY(roleValue(model, 2, Role::RichTextRole).toString().contains(picture));
        QCOMPARE(roleValue(model, 2, Role::BodyFormRole).toInt(), int(BodyForm::Bubble));
        QCOMPARE(roleValue(model, 2, Role::AccessibleNameRole).toString(),
                 QStringLiteral("+1555, [Genmoji: smiling cactus]"));

        // A Genmoji whose file arrives is redrawn.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        chat.items[1].attachments[1].filePath = file;
        model.attachmentsChanged({1});
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.first().at(2).value<QList<int>>(),
                 (QList<int>{Role::AttachmentsRole, Role::GenmojiRole, Role::RichTextRole}));
        QCOMPARE(roleValue(model, 1, Role::RichTextRole).toString().count(QStringLiteral("<img ")), 2);
        QCOMPARE(roleValue(model, 1, Role::GenmojiRole)
                     .toList()
                     .at(1)
                     .toMap()
                     .value(QStringLiteral("available"))
                     .toBool(),
                 true);
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestPollAndGenmojiRows)
#include "tst_pollandgenmojirows.moc"
