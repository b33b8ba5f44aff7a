#include "common/testregistration.h"
#include "reader/smsreaderservice.h"
#include "sample/archivedbodies.h"
#include "sample/smsdatabasebuilder.h"
#include "support/sqlitedatabase.h"

#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <QTimeZone>
#include <ctime>
#include <tuple>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

using quorlin::sample::chatRow;

QDateTime atDay(int day, int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 3, day), QTime(hour, minute), Qt::UTC);
}

qint64 ns(const QDateTime &instant)
{
    return SmsDatabaseBuilder::appleNanoseconds(instant);
}

MessageRow textRow(const QString &guid, const QString &text, qint64 date, QList<qint64> chatIds)
{
    MessageRow row;
    row.guid = guid;
    row.text = text;
    row.date = date;
    row.chatIds = std::move(chatIds);
    return row;
}

QStringList bodies(const QList<Message> &messages)
{
    QStringList result;
    for (const Message &message : messages)
        result << message.message;
    return result;
}

} // namespace

class MessageLoadingTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;

    // Writes the database and opens a reader on it.
    std::unique_ptr<SMSReaderService> open(const SmsDatabaseBuilder &builder)
    {
        const QString path = m_dir.filePath(QStringLiteral("sms%1.db").arg(++m_count));
        builder.writeTo(path);
        return std::make_unique<SMSReaderService>(path);
    }

    QString write(const SmsDatabaseBuilder &builder)
    {
        const QString path = m_dir.filePath(QStringLiteral("sms%1.db").arg(++m_count));
        builder.writeTo(path);
        return path;
    }

private slots:
    void emptyChatListGivesNoMessages()
    {
        SmsDatabaseBuilder builder;
        const auto reader = open(builder);
        QVERIFY(reader->fetchMessages({}).isEmpty());
        QVERIFY(reader->fetchAttachments({}).isEmpty());
    }

    void mergedChatsInterleaveWithoutDuplicates()
    {
        SmsDatabaseBuilder builder;
        const qint64 sms =
            builder.addChat(chatRow(QStringLiteral("SMS;-;+15550001"), QStringLiteral("+15550001")));
        const qint64 imessage =
            builder.addChat(chatRow(QStringLiteral("iMessage;-;+15550001"), QStringLiteral("+15550001")));
        builder.addMessage(textRow(QStringLiteral("a"), QStringLiteral("one"), ns(atDay(1, 9)), {sms}));
        builder.addMessage(textRow(QStringLiteral("b"), QStringLiteral("two"), ns(atDay(1, 10)), {imessage}));
        builder.addMessage(
            textRow(QStringLiteral("c"), QStringLiteral("both"), ns(atDay(1, 11)), {sms, imessage}));
        builder.addMessage(textRow(QStringLiteral("d"), QStringLiteral("four"), ns(atDay(1, 12)), {sms}));
        builder.addMessage(textRow(QStringLiteral("e"), QStringLiteral("elsewhere"), ns(atDay(1, 13)), {}));
        const auto reader = open(builder);

        const QList<Message> messages = reader->fetchMessages({imessage, sms});
        QCOMPARE(bodies(messages), QStringList({"one", "two", "both", "four"}));
        QCOMPARE(messages.first().rawDate, std::optional<QDateTime>(atDay(1, 9)));
        QCOMPARE(bodies(reader->fetchMessages({imessage})), QStringList({"two", "both"}));
    }

    void reactions_data()
    {
        QTest::addColumn<std::optional<QString>>("associatedGuid");
        QTest::addColumn<qint64>("code");
        QTest::addColumn<int>("reactionsOnTarget");
        QTest::addColumn<int>("messageCount"); // the target plus the reaction row when it stays a message

        QTest::newRow("love, p:0/ form")
            << std::optional<QString>(QStringLiteral("p:0/G")) << qint64(2000) << 1 << 1;
        QTest::newRow("like, bp: form")
            << std::optional<QString>(QStringLiteral("bp:G")) << qint64(2001) << 1 << 1;
        QTest::newRow("question, bare guid")
            << std::optional<QString>(QStringLiteral("G")) << qint64(2005) << 1 << 1;
        QTest::newRow("bare value with slash is kept whole")
            << std::optional<QString>(QStringLiteral("x/G")) << qint64(2002) << 0 << 1;
        QTest::newRow("removal row is skipped")
            << std::optional<QString>(QStringLiteral("p:0/G")) << qint64(3000) << 0 << 1;
        QTest::newRow("removal code 3005 skipped")
            << std::optional<QString>(QStringLiteral("p:0/G")) << qint64(3005) << 0 << 1;
        QTest::newRow("tapback without target is a message")
            << std::optional<QString>() << qint64(2001) << 0 << 2;
        QTest::newRow("emoji tapback")
            << std::optional<QString>(QStringLiteral("p:0/G")) << qint64(2006) << 1 << 1;
        QTest::newRow("sticker tapback")
            << std::optional<QString>(QStringLiteral("p:0/G")) << qint64(2007) << 1 << 1;
        QTest::newRow("removed sticker row is skipped")
            << std::optional<QString>(QStringLiteral("p:0/G")) << qint64(3007) << 0 << 1;
        QTest::newRow("2008 is a message")
            << std::optional<QString>(QStringLiteral("p:0/G")) << qint64(2008) << 0 << 2;
        QTest::newRow("1000 is a message")
            << std::optional<QString>(QStringLiteral("p:0/G")) << qint64(1000) << 0 << 2;
    }

    void reactions()
    {
        QFETCH(std::optional<QString>, associatedGuid);
        QFETCH(qint64, code);
        QFETCH(int, reactionsOnTarget);
        QFETCH(int, messageCount);

        SmsDatabaseBuilder builder;
        const qint64 handle = builder.addHandle(QStringLiteral("+15550002"));
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("+15550002")));
        builder.addMessage(textRow(QStringLiteral("G"), QStringLiteral("target"), ns(atDay(2, 9)), {chat}));
        MessageRow reaction =
            textRow(QStringLiteral("R"), QStringLiteral("Loved “target”"), ns(atDay(2, 10)), {chat});
        reaction.associatedMessageGuid = associatedGuid;
        reaction.associatedMessageType = code;
        reaction.handleId = handle;
        builder.addMessage(reaction);
        const auto reader = open(builder);

        const QList<Message> messages = reader->fetchMessages({chat});
        QCOMPARE(messages.size(), messageCount);
        QCOMPARE(messages.first().message, QStringLiteral("target"));
        QCOMPARE(messages.first().reactions.size(), reactionsOnTarget);
        if (reactionsOnTarget == 1) {
            const Reaction &r = messages.first().reactions.first();
            QCOMPARE(r.type, *reactionTypeFromStoredValue(code));
            QCOMPARE(r.sender, QStringLiteral("+15550002"));
            QCOMPARE(r.date, atDay(2, 10));
        }
    }

    void removalDoesNotUndoAnEarlierReaction()
    {
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        builder.addMessage(textRow(QStringLiteral("G"), QStringLiteral("target"), ns(atDay(3, 9)), {chat}));
        MessageRow love = textRow(QStringLiteral("R1"), QString(), ns(atDay(3, 10)), {chat});
        love.associatedMessageGuid = QStringLiteral("p:0/G");
        love.associatedMessageType = 2000;
        love.isFromMe = 1;
        builder.addMessage(love);
        MessageRow removal = love;
        removal.guid = QStringLiteral("R2");
        removal.date = ns(atDay(3, 11));
        removal.associatedMessageType = 3000;
        builder.addMessage(removal);
        MessageRow undated = love;
        undated.guid = QStringLiteral("R3");
        undated.date = 0;
        undated.isFromMe = 0;
        undated.associatedMessageType = 2003;
        builder.addMessage(undated);
        const auto reader = open(builder);

        const QDateTime before = QDateTime::currentDateTimeUtc();
        const QList<Message> messages = reader->fetchMessages({chat});
        const QDateTime after = QDateTime::currentDateTimeUtc();
        QCOMPARE(messages.size(), 1);
        const QList<Reaction> &reactions = messages.first().reactions;
        QCOMPARE(reactions.size(), 2);
        // Ordered by the rows' dates: the undated laugh (date 0) sorts first.
        QCOMPARE(reactions.at(0).type, Reaction::Type::laugh);
        QCOMPARE(reactions.at(0).sender, QStringLiteral("Unknown"));
        QVERIFY(reactions.at(0).date >= before.addMSecs(-1) && reactions.at(0).date <= after.addMSecs(1));
        QCOMPARE(reactions.at(1).type, Reaction::Type::love);
        QCOMPARE(reactions.at(1).sender, QStringLiteral("Me"));
    }

    // Rows of one target in date order: code, sender (0 for me), emoji. A removed emoji or sticker
    // takes away its sender's earlier one of that kind; a removed classic tapback changes nothing.
    void emojiAndStickerTapbacks_data()
    {
        using Row = std::tuple<qint64, qint64, QString>;
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QStringList>("expected"); // symbol and sender of each remaining tapback
        const QString fox = QString::fromUcs4(U"\U0001F98A");
        const QString flag =
            QString::fromUcs4(U"\U0001F3F3\uFE0F\u200D\U0001F308"); // one grapheme, four code points
        QTest::newRow("emoji") << QList<Row>{{2006, 1, fox}} << QStringList{fox + " +15550001"};
        QTest::newRow("emoji sequence kept whole")
            << QList<Row>{{2006, 0, flag}} << QStringList{flag + " Me"};
        QTest::newRow("sticker") << QList<Row>{{2007, 2, QString()}} << QStringList{"a sticker +15550002"};
        QTest::newRow("emoji without its emoji")
            << QList<Row>{{2006, 1, QString()}} << QStringList{"an emoji +15550001"};
        QTest::newRow("emoji removed") << QList<Row>{{2006, 1, fox}, {3006, 1, fox}} << QStringList{};
        QTest::newRow("sticker removed")
            << QList<Row>{{2007, 0, QString()}, {3007, 0, QString()}} << QStringList{};
        QTest::newRow("removal by someone else")
            << QList<Row>{{2006, 1, fox}, {3006, 2, fox}} << QStringList{fox + " +15550001"};
        QTest::newRow("removal of the other kind")
            << QList<Row>{{2006, 1, fox}, {3007, 1, QString()}} << QStringList{fox + " +15550001"};
        QTest::newRow("removal before any addition")
            << QList<Row>{{3006, 1, fox}, {2006, 1, fox}} << QStringList{fox + " +15550001"};
        QTest::newRow("only the latest of two goes")
            << QList<Row>{{2006, 1, fox}, {2000, 2, QString()}, {2006, 1, flag}, {3006, 1, flag}}
            << QStringList{fox + " +15550001", QString::fromUtf8("\u2764\uFE0F +15550002")};
        QTest::newRow("classic removal changes nothing")
            << QList<Row>{{2001, 1, QString()}, {3001, 1, QString()}}
            << QStringList{QString::fromUcs4(U"\U0001F44D") + " +15550001"};
    }

    void emojiAndStickerTapbacks()
    {
        using Row = std::tuple<qint64, qint64, QString>;
        QFETCH(QList<Row>, rows);
        QFETCH(QStringList, expected);
        SmsDatabaseBuilder builder;
        builder.addHandle(QStringLiteral("+15550001"));
        builder.addHandle(QStringLiteral("+15550002"));
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        builder.addMessage(textRow(QStringLiteral("G"), QStringLiteral("target"), ns(atDay(3, 9)), {chat}));
        int minute = 0;
        for (const auto &[code, handle, emoji] : rows) {
            MessageRow row =
                textRow(QStringLiteral("T%1").arg(minute), QString(), ns(atDay(3, 10, minute)), {chat});
            row.associatedMessageGuid = QStringLiteral("p:0/G");
            row.associatedMessageType = code;
            row.isFromMe = handle == 0 ? 1 : 0;
            row.handleId = handle;
            if (!emoji.isEmpty())
                row.associatedMessageEmoji = emoji;
            builder.addMessage(row);
            ++minute;
        }
        const QList<Message> messages = open(builder)->fetchMessages({chat});
        QCOMPARE(messages.size(), 1);
        QStringList remaining;
        for (const Reaction &reaction : messages.first().reactions)
            remaining << reaction.symbol() + QLatin1Char(' ') + reaction.sender;
        QCOMPARE(remaining, expected);
    }

    // A sticker tapback carries its picture, the tapback row's own attachment; one without a
    // picture, or with only a file that is not a picture, still counts as a sticker.
    void stickerTapbackCarriesItsPicture_data()
    {
        QTest::addColumn<QString>("mimeType");
        QTest::addColumn<qint64>("isSticker");
        QTest::addColumn<QString>("expectedFile"); // empty for no picture
        QTest::newRow("sticker file")
            << QStringLiteral("image/png") << qint64(1) << QStringLiteral("fox.png");
        QTest::newRow("picture not marked sticker")
            << QStringLiteral("image/heic") << qint64(0) << QStringLiteral("fox.png");
        QTest::newRow("not a picture") << QStringLiteral("audio/x-caf") << qint64(0) << QString();
        QTest::newRow("no attachment") << QString() << qint64(0) << QString();
    }

    void stickerTapbackCarriesItsPicture()
    {
        QFETCH(QString, mimeType);
        QFETCH(qint64, isSticker);
        QFETCH(QString, expectedFile);
        SmsDatabaseBuilder builder;
        builder.addHandle(QStringLiteral("+15550001"));
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        builder.addMessage(textRow(QStringLiteral("G"), QStringLiteral("target"), ns(atDay(3, 9)), {chat}));
        MessageRow tapback = textRow(QStringLiteral("T"), QString(), ns(atDay(3, 10)), {chat});
        tapback.associatedMessageGuid = QStringLiteral("p:0/G");
        tapback.associatedMessageType = 2007;
        tapback.handleId = 1;
        const qint64 tapbackRow = builder.addMessage(tapback);
        if (!mimeType.isEmpty()) {
            AttachmentRow attachment;
            attachment.guid = QStringLiteral("A");
            attachment.filename = QStringLiteral("~/Library/SMS/Attachments/0a/fox.png");
            attachment.mimeType = mimeType;
            attachment.transferName = QStringLiteral("fox.png");
            attachment.isSticker = isSticker;
            builder.addAttachment(tapbackRow, attachment);
        }
        const QList<Message> messages = open(builder)->fetchMessages({chat});
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().reactions.size(), 1);
        const Reaction &reaction = messages.first().reactions.first();
        QCOMPARE(reaction.symbol(), QStringLiteral("a sticker"));
        QCOMPARE(reaction.sticker.has_value(), !expectedFile.isEmpty());
        if (reaction.sticker)
            QCOMPARE(reaction.sticker->originalFilename, expectedFile);
    }

    void reactionWhoseTargetIsOutsideTheBoundsIsDropped()
    {
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        builder.addMessage(textRow(QStringLiteral("G"), QStringLiteral("early"), ns(atDay(4, 9)), {chat}));
        builder.addMessage(textRow(QStringLiteral("H"), QStringLiteral("late"), ns(atDay(6, 9)), {chat}));
        MessageRow love = textRow(QStringLiteral("R"), QString(), ns(atDay(6, 10)), {chat});
        love.associatedMessageGuid = QStringLiteral("p:0/G");
        love.associatedMessageType = 2000;
        builder.addMessage(love);
        const auto reader = open(builder);

        const QList<Message> messages = reader->fetchMessages({chat}, {atDay(5, 0), std::nullopt});
        QCOMPARE(bodies(messages), QStringList({"late"}));
        QVERIFY(messages.first().reactions.isEmpty());
    }

    void directionAndDelivery_data()
    {
        QTest::addColumn<std::optional<qint64>>("isFromMe");
        QTest::addColumn<std::optional<qint64>>("error");
        QTest::addColumn<Message::Direction>("direction");
        QTest::addColumn<bool>("notDelivered");
        QTest::addColumn<bool>("hasSender");

        const auto none = std::optional<qint64>();
        QTest::newRow("is_from_me NULL is incoming")
            << none << std::optional<qint64>(0) << Message::Direction::in << false << true;
        QTest::newRow("incoming") << std::optional<qint64>(0) << std::optional<qint64>(0)
                                  << Message::Direction::in << false << true;
        QTest::newRow("outgoing delivered") << std::optional<qint64>(1) << std::optional<qint64>(0)
                                            << Message::Direction::out << false << false;
        QTest::newRow("outgoing error 22") << std::optional<qint64>(1) << std::optional<qint64>(22)
                                           << Message::Direction::out << true << false;
        QTest::newRow("outgoing error NULL")
            << std::optional<qint64>(1) << none << Message::Direction::out << false << false;
        QTest::newRow("incoming with error") << std::optional<qint64>(0) << std::optional<qint64>(5)
                                             << Message::Direction::in << false << true;
        QTest::newRow("is_from_me 2 is incoming") << std::optional<qint64>(2) << std::optional<qint64>(5)
                                                  << Message::Direction::in << false << true;
    }

    void directionAndDelivery()
    {
        QFETCH(std::optional<qint64>, isFromMe);
        QFETCH(std::optional<qint64>, error);
        QFETCH(Message::Direction, direction);
        QFETCH(bool, notDelivered);
        QFETCH(bool, hasSender);

        SmsDatabaseBuilder builder;
        const qint64 handle = builder.addHandle(QStringLiteral("friend@example.com"));
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        MessageRow row = textRow(QStringLiteral("m"), QStringLiteral("hi"), ns(atDay(7, 9)), {chat});
        row.isFromMe = isFromMe;
        row.handleId = handle;
        builder.addMessage(row);
        const QString path = write(builder);
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::readWrite);
            db.prepare(QStringLiteral("UPDATE message SET error = ?"))
                .bindAll({error ? QVariant(*error) : QVariant()})
                .next();
        }
        const QList<Message> messages = SMSReaderService(path).fetchMessages({chat});
        QCOMPARE(messages.size(), 1);
        const Message &message = messages.first();
        QCOMPARE(message.direction, direction);
        QCOMPARE(message.isNotDelivered, notDelivered);
        QCOMPARE(message.sender,
                 hasSender ? std::optional<QString>(QStringLiteral("friend@example.com")) : std::nullopt);
        QVERIFY(!message.replyToSender && !message.replyToText && !message.hideDate && !message.hideTime);
    }

    // Each row names its own sender, whether the sender changes from row to row or not, and
    // short handles and guids (a phone number, a test database's "g1") find their rows as long
    // ones do.
    void sendersAndTapbacksOfShortAndLongKeys()
    {
        SmsDatabaseBuilder builder;
        const QStringList ids{QStringLiteral("+1555"), QStringLiteral("+15550100"),
                              QStringLiteral("a.very.long.address@example.com")};
        QList<qint64> handles;
        for (const QString &id : ids)
            handles << builder.addHandle(id);
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        const QList<int> order{0, 0, 1, 0, 2, 2, 1, -1, 0};
        for (int i = 0; i < order.size(); ++i) {
            MessageRow row = textRow(
                i % 2 ? QStringLiteral("g%1").arg(i)
                      : QStringLiteral("%1-0000-4000-8000-000000000000").arg(i, 8, 10, QLatin1Char('0')),
                QStringLiteral("m%1").arg(i), ns(atDay(8, 9).addSecs(i * 60)), {chat});
            row.isFromMe = order.at(i) < 0 ? 1 : 0;
            row.handleId = order.at(i) < 0 ? 0 : handles.at(order.at(i));
            builder.addMessage(row);
        }
        // A tapback on a short-guid message and one on a long-guid message, from different senders.
        for (const auto &[target, sender, minute] :
             {std::tuple{QStringLiteral("g3"), 2, 20},
              std::tuple{QStringLiteral("00000004-0000-4000-8000-000000000000"), 1, 21}}) {
            MessageRow tapback = textRow(QStringLiteral("t%1").arg(minute), QString(),
                                         ns(atDay(8, 9).addSecs(minute * 60)), {chat});
            tapback.associatedMessageGuid = QStringLiteral("p:0/") + target;
            tapback.associatedMessageType = 2000;
            tapback.handleId = handles.at(sender);
            builder.addMessage(tapback);
        }
        const auto reader = open(builder);
        const QList<Message> messages = reader->fetchMessages({chat});
        QCOMPARE(messages.size(), order.size());
        for (int i = 0; i < order.size(); ++i) {
            QCOMPARE(messages.at(i).sender,
                     order.at(i) < 0 ? std::nullopt : std::optional<QString>(ids.at(order.at(i))));
        }
        QCOMPARE(messages.at(3).reactions.size(), 1);
        QCOMPARE(messages.at(3).reactions.first().sender, ids.at(2));
        QCOMPARE(messages.at(4).reactions.size(), 1);
        QCOMPARE(messages.at(4).reactions.first().sender, ids.at(1));
        for (int i : {0, 1, 2, 5, 6, 7, 8})
            QVERIFY(messages.at(i).reactions.isEmpty());
    }

    void serviceType_data()
    {
        QTest::addColumn<std::optional<QString>>("service");
        QTest::addColumn<Message::ServiceType>("expected");
        QTest::newRow("iMessage") << std::optional<QString>(QStringLiteral("iMessage"))
                                  << Message::ServiceType::iMessage;
        QTest::newRow("IMESSAGE") << std::optional<QString>(QStringLiteral("IMESSAGE"))
                                  << Message::ServiceType::iMessage;
        QTest::newRow("imessage") << std::optional<QString>(QStringLiteral("imessage"))
                                  << Message::ServiceType::iMessage;
        QTest::newRow("SMS") << std::optional<QString>(QStringLiteral("SMS")) << Message::ServiceType::sms;
        QTest::newRow("RCS") << std::optional<QString>(QStringLiteral("RCS")) << Message::ServiceType::rcs;
        QTest::newRow("rcs") << std::optional<QString>(QStringLiteral("rcs")) << Message::ServiceType::rcs;
        QTest::newRow("satellite") << std::optional<QString>(QStringLiteral("iMessageLite"))
                                   << Message::ServiceType::satellite;
        QTest::newRow("satellite in capitals")
            << std::optional<QString>(QStringLiteral("IMESSAGELITE")) << Message::ServiceType::satellite;
        QTest::newRow("RCS with more")
            << std::optional<QString>(QStringLiteral("RCS2")) << Message::ServiceType::sms;
        QTest::newRow("iMessage with space")
            << std::optional<QString>(QStringLiteral("iMessage ")) << Message::ServiceType::sms;
        QTest::newRow("empty") << std::optional<QString>(QString()) << Message::ServiceType::sms;
        QTest::newRow("NULL") << std::optional<QString>() << Message::ServiceType::sms;
    }

    void serviceType()
    {
        QFETCH(std::optional<QString>, service);
        QFETCH(Message::ServiceType, expected);
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        MessageRow row = textRow(QStringLiteral("m"), QStringLiteral("hi"), ns(atDay(8, 9)), {chat});
        row.service = service;
        builder.addMessage(row);
        const auto reader = open(builder);
        QCOMPARE(reader->fetchMessages({chat}).first().serviceType, expected);
    }

    // The identifier is kept as stored; its label is the model's rule.
    void sendEffect_data()
    {
        QTest::addColumn<std::optional<QString>>("stored");
        QTest::addColumn<bool>("before10"); // the layout of iOS 6 to 9, which has no such column
        QTest::addColumn<std::optional<QString>>("expected");
        using O = std::optional<QString>;
        const QString slam = QStringLiteral("com.apple.MobileSMS.expressivesend.impact");
        const QString unknown = QStringLiteral("com.apple.messages.effect.CKNewEffect");
        QTest::newRow("bubble effect") << O(slam) << false << O(slam);
        QTest::newRow("unknown effect") << O(unknown) << false << O(unknown);
        QTest::newRow("empty") << O(QString()) << false << O();
        QTest::newRow("NULL") << O() << false << O();
        QTest::newRow("layout without the column") << O(slam) << true << O();
    }

    void sendEffect()
    {
        QFETCH(std::optional<QString>, stored);
        QFETCH(bool, before10);
        QFETCH(std::optional<QString>, expected);
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        MessageRow row = textRow(QStringLiteral("m"), QStringLiteral("boom"), ns(atDay(8, 9)), {chat});
        row.expressiveSendStyleId = stored;
        builder.addMessage(row);
        const QString path = m_dir.filePath(QStringLiteral("sms%1.db").arg(++m_count));
        builder.writeTo(path, before10 ? DatabaseLayout::iOS6to9 : DatabaseLayout::current);
        const QList<Message> messages = SMSReaderService(path).fetchMessages({chat});
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().sendEffectId, expected);
        QCOMPARE(messages.first().message, QStringLiteral("boom"));
    }

    void sendLater_data()
    {
        QTest::addColumn<qint64>("scheduleType");
        QTest::addColumn<qint64>("isSent");
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<bool>("sentLater");
        QTest::newRow("waiting") << qint64(2) << qint64(0) << true << false;
        QTest::newRow("sent") << qint64(2) << qint64(1) << false << true;
        QTest::newRow("not scheduled") << qint64(0) << qint64(0) << false << false;
        QTest::newRow("other schedule type") << qint64(1) << qint64(0) << false << false;
    }

    void sendLater()
    {
        QFETCH(qint64, scheduleType);
        QFETCH(qint64, isSent);
        QFETCH(bool, scheduled);
        QFETCH(bool, sentLater);
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        MessageRow row = textRow(QStringLiteral("m"), QStringLiteral("later"), ns(atDay(8, 9)), {chat});
        row.isFromMe = 1;
        row.scheduleType = scheduleType;
        row.isSent = isSent;
        builder.addMessage(row);
        const Message message = open(builder)->fetchMessages({chat}).first();
        QCOMPARE(message.isScheduled, scheduled);
        QCOMPARE(message.wasSentLater, sentLater);
        QCOMPARE(message.direction, Message::Direction::out);
    }

    void dateZeroHasNoDateAndSortsFirst()
    {
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        builder.addMessage(textRow(QStringLiteral("a"), QStringLiteral("dated"), ns(atDay(9, 9)), {chat}));
        builder.addMessage(textRow(QStringLiteral("b"), QStringLiteral("undated"), 0, {chat}));
        builder.addMessage(textRow(QStringLiteral("c"), QStringLiteral("seconds"),
                                   SmsDatabaseBuilder::appleSeconds(atDay(9, 8)), {chat}));
        const auto reader = open(builder);

        const QList<Message> messages = reader->fetchMessages({chat});
        // Ordered by the raw column: 0, then the seconds value, then the nanosecond value.
        QCOMPARE(bodies(messages), QStringList({"undated", "seconds", "dated"}));
        QVERIFY(!messages.at(0).rawDate && !messages.at(0).date && !messages.at(0).time);
        QCOMPARE(messages.at(1).rawDate, std::optional<QDateTime>(atDay(9, 8)));
        const auto [date, time] = SMSReaderService::formatDateAndTime(atDay(9, 9));
        QCOMPARE(messages.at(2).date, date);
        QCOMPARE(messages.at(2).time, time);
        QVERIFY(date && !date->isEmpty() && time && !time->isEmpty());
        QVERIFY(SMSReaderService::formatDateAndTime(std::nullopt) ==
                std::make_pair(std::optional<QString>(), std::optional<QString>()));
    }

    // The texts are worked out once per hour and day and reused: around the clock changes of a
    // real time zone and across midnight they must still equal an exact conversion.
    void dateTextsAcrossClockChanges_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("first"); // UTC; a message every 7 minutes for five hours
        QTest::newRow("London, spring")
            << QByteArray("Europe/London") << QDateTime(QDate(2024, 3, 30), QTime(22, 3), Qt::UTC);
        QTest::newRow("London, autumn")
            << QByteArray("Europe/London") << QDateTime(QDate(2024, 10, 26), QTime(23, 1), Qt::UTC);
        QTest::newRow("Lord Howe, half-hour change")
            << QByteArray("Australia/Lord_Howe") << QDateTime(QDate(2024, 4, 6), QTime(13, 2), Qt::UTC);
    }

    void dateTextsAcrossClockChanges()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, first);
        const QByteArray savedZone = qgetenv("TZ");
        qputenv("TZ", zone);
        tzset();
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        for (int i = 0; i < 43; ++i) {
            builder.addMessage(textRow(QStringLiteral("m%1").arg(i), QStringLiteral("hi"),
                                       ns(first.addSecs(qint64(i) * 7 * 60)), {chat}));
        }
        const auto reader = open(builder);
        const QList<Message> messages = reader->fetchMessages({chat});
        QCOMPARE(messages.size(), 43);
        QSet<QString> times;
        for (const Message &message : messages) {
            const auto [date, time] = SMSReaderService::formatDateAndTime(message.rawDate);
            QCOMPARE(message.date, date);
            QCOMPARE(message.time, time);
            times.insert(*message.time);
        }
        QCOMPARE(times.size(), 43); // one message a minute apart never shares a text with another
        qputenv("TZ", savedZone);
        if (savedZone.isEmpty())
            qunsetenv("TZ");
        tzset();
    }

    void statementPieces_data()
    {
        QTest::addColumn<bool>("hasFrom");
        QTest::addColumn<bool>("hasTo");
        QTest::addColumn<QString>("tail");
        QTest::newRow("no bounds") << false << false << QStringLiteral("IN (?,?,?) ORDER BY m.date ASC");
        QTest::newRow("from") << true << false
                              << QStringLiteral("IN (?,?,?) AND m.date >= ? ORDER BY m.date ASC");
        QTest::newRow("to") << false << true
                            << QStringLiteral("IN (?,?,?) AND m.date <= ? ORDER BY m.date ASC");
        QTest::newRow("both") << true << true
                              << QStringLiteral(
                                     "IN (?,?,?) AND m.date >= ? AND m.date <= ? ORDER BY m.date ASC");
    }

    void statementPieces()
    {
        QFETCH(bool, hasFrom);
        QFETCH(bool, hasTo);
        QFETCH(QString, tail);
        SMSReaderService::LoadOptions options;
        if (hasFrom)
            options.from = atDay(10, 0);
        if (hasTo)
            options.to = QDateTime(QDate(2001, 1, 1), QTime(0, 0, 2), Qt::UTC);
        const auto reader = open(SmsDatabaseBuilder());
        const auto query = SMSReaderService::messagesQuery(reader->databaseColumns(), {7, 3, 5}, options);
        QVERIFY(query.sql.startsWith(QStringLiteral("SELECT DISTINCT\n  m.ROWID AS row_id,\n")));
        QVERIFY2(query.sql.endsWith(QStringLiteral("WHERE cmj.chat_id ") + tail), qPrintable(query.sql));
        QCOMPARE(query.arguments.size(), size_t(3 + int(hasFrom) + int(hasTo)));
        QCOMPARE(query.arguments.at(0).toLongLong(), 7);
        QCOMPARE(query.arguments.at(2).toLongLong(), 5);
        if (hasFrom)
            QCOMPARE(query.arguments.at(3).toLongLong(), ns(atDay(10, 0)));
        if (hasTo)
            QCOMPARE(query.arguments.back().toLongLong(), 2'000'000'000LL);
    }

    void boundsAreInclusiveNanoseconds()
    {
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        for (int day = 11; day <= 15; ++day)
            builder.addMessage(
                textRow(QString::number(day), QString::number(day), ns(atDay(day, 12)), {chat}));
        const auto reader = open(builder);
        QCOMPARE(bodies(reader->fetchMessages({chat}, {atDay(12, 12), atDay(14, 12)})),
                 QStringList({"12", "13", "14"}));
        QCOMPARE(bodies(reader->fetchMessages({chat}, {std::nullopt, atDay(11, 12)})), QStringList({"11"}));
        QCOMPARE(bodies(reader->fetchMessages({chat}, {atDay(15, 12), std::nullopt})), QStringList({"15"}));
        // Bounds centuries away saturate instead of wrapping around.
        const QDateTime far(QDate(2900, 1, 1), QTime(0, 0), Qt::UTC);
        QCOMPARE(reader->fetchMessages({chat}, {std::nullopt, far}).size(), 5);
        QCOMPARE(reader->fetchMessages({chat}, {far, std::nullopt}).size(), 0);
    }

    void bodyAndBalloon()
    {
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        MessageRow archived = textRow(QStringLiteral("a"), QString(), ns(atDay(16, 9)), {chat});
        archived.attributedBody = typedStreamAttributedBody(QStringLiteral("from the archive"));
        builder.addMessage(archived);
        MessageRow handwriting = textRow(QStringLiteral("b"), QString(), ns(atDay(16, 10)), {chat});
        handwriting.text.reset();
        handwriting.balloonBundleId = QStringLiteral("com.apple.Handwriting.HandwritingProvider");
        builder.addMessage(handwriting);
        MessageRow emptyBalloon =
            textRow(QStringLiteral("c"), QStringLiteral("plain"), ns(atDay(16, 11)), {chat});
        emptyBalloon.balloonBundleId = QString();
        builder.addMessage(emptyBalloon);
        const auto reader = open(builder);

        const QList<Message> messages = reader->fetchMessages({chat});
        QCOMPARE(bodies(messages), QStringList({"from the archive", "", "plain"}));
        QCOMPARE(messages.at(1).balloonBundleId,
                 std::optional<QString>(QStringLiteral("com.apple.Handwriting.HandwritingProvider")));
        QVERIFY(!messages.at(2).balloonBundleId);
    }

    void linkPayloadOnlyForLinkAttachments()
    {
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        MessageRow link = textRow(QStringLiteral("a"), QStringLiteral("https://example.com/page"),
                                  ns(atDay(17, 9)), {chat});
        link.payloadData = linkPayloadData(QStringLiteral("https://example.com/page"));
        link.balloonBundleId = QStringLiteral("com.apple.messages.URLBalloonProvider");
        const qint64 linkMessage = builder.addMessage(link);
        AttachmentRow preview;
        preview.guid = QStringLiteral("att-link");
        preview.filename = QStringLiteral("~/Library/SMS/Attachments/ab/x/preview.pluginPayloadAttachment");
        builder.addAttachment(linkMessage, preview);
        AttachmentRow picture;
        picture.guid = QStringLiteral("att-picture");
        picture.filename = QStringLiteral("~/Library/SMS/Attachments/ab/x/IMG_1.jpeg");
        picture.mimeType = QStringLiteral("image/jpeg");
        builder.addAttachment(linkMessage, picture);

        MessageRow image = textRow(QStringLiteral("b"), QString(), ns(atDay(17, 10)), {chat});
        image.payloadData = linkPayloadData(QStringLiteral("https://example.org/unused"));
        const qint64 imageMessage = builder.addMessage(image);
        picture.guid = QStringLiteral("att-picture-2");
        builder.addAttachment(imageMessage, picture);
        const auto reader = open(builder);

        const QList<Message> messages = reader->fetchMessages({chat});
        QCOMPARE(messages.size(), 2);
        QCOMPARE(messages.at(0).attachments.size(), 2);
        QCOMPARE(messages.at(0).attachments.at(0).kind, Attachment::Kind::link);
        QCOMPARE(messages.at(0).attachments.at(0).linkURL,
                 std::optional<QString>(QStringLiteral("https://example.com/page")));
        QVERIFY(!messages.at(0).attachments.at(1).linkURL);
        QCOMPARE(messages.at(1).attachments.size(), 1);
        QCOMPARE(messages.at(1).attachments.at(0).kind, Attachment::Kind::image);
        QVERIFY(!messages.at(1).attachments.at(0).linkURL);
    }

    void nullsInOptionalColumnsNeverFail()
    {
        SmsDatabaseBuilder builder;
        const qint64 chat = builder.addChat(chatRow(QStringLiteral("c"), QStringLiteral("x")));
        builder.addMessage(textRow(QStringLiteral("a"), QStringLiteral("hi"), ns(atDay(18, 9)), {chat}));
        const QString path = write(builder);
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::readWrite);
            db.execute(QStringLiteral(
                "UPDATE message SET text = NULL, attributedBody = NULL, payload_data = NULL, "
                "service = NULL, date = NULL, is_from_me = NULL, error = NULL, associated_message_guid = "
                "NULL, "
                "associated_message_type = NULL, cache_has_attachments = NULL, balloon_bundle_id = NULL, "
                "handle_id = NULL"));
        }
        const QList<Message> messages = SMSReaderService(path).fetchMessages({chat});
        QCOMPARE(messages.size(), 1);
        const Message &message = messages.first();
        QCOMPARE(message.message, QString());
        QCOMPARE(message.direction, Message::Direction::in);
        QCOMPARE(message.serviceType, Message::ServiceType::sms);
        QVERIFY(!message.rawDate && !message.sender && !message.balloonBundleId && !message.isNotDelivered);
    }

    void missingJoinTableIsADatabaseError()
    {
        const QString path = m_dir.filePath(QStringLiteral("broken.db"));
        {
            SqliteDatabase db(path, SqliteDatabase::Mode::readWriteCreate);
            db.execute(QStringLiteral("CREATE TABLE chat (ROWID INTEGER PRIMARY KEY)"));
            db.execute(QStringLiteral("CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT)"));
        }
        SMSReaderService reader(path);
        QVERIFY_THROWS_EXCEPTION(DatabaseError, (void)reader.fetchMessages({1}));
    }
};

QUORLIN_TEST_GUILESS_MAIN(MessageLoadingTest)
#include "tst_messageloading.moc"
