#include "reader/smsreaderservice.h"
#include "sample/archivedbodies.h"
#include "sample/smsdatabasebuilder.h"
#include "support/sqlitedatabase.h"
#include "common/testregistration.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

Q_DECLARE_METATYPE(quorlin::sample::DatabaseLayout)
Q_DECLARE_METATYPE(quorlin::SMSReaderError::Case)

namespace {

qint64 dateAt(int day, int hour, bool inSeconds)
{
    const QDateTime instant(QDate(2015, 6, day), QTime(hour, 0), Qt::UTC);
    return inSeconds ? SmsDatabaseBuilder::appleSeconds(instant)
                     : SmsDatabaseBuilder::appleNanoseconds(instant);
}

MessageRow row(const QString &guid, std::optional<QString> text, qint64 date, qint64 chat)
{
    MessageRow message;
    message.guid = guid;
    message.text = std::move(text);
    message.date = date;
    message.chatIds = {chat};
    return message;
}

// Two conversations as every layout can hold them: plain texts, an archived body, messages from
// both sides, a picture; a reaction only where the layout has the columns for one.
SmsDatabaseBuilder conversations(bool withReaction, bool inSeconds)
{
    SmsDatabaseBuilder builder;
    const qint64 ann = builder.addHandle(QStringLiteral("+15550101"));
    const qint64 bob = builder.addHandle(QStringLiteral("bob@example.com"));
    ChatRow first;
    first.guid = QStringLiteral("iMessage;-;+15550101");
    first.chatIdentifier = QStringLiteral("+15550101");
    first.serviceName = QStringLiteral("iMessage");
    first.handleIds = {ann};
    const qint64 annChat = builder.addChat(first);
    ChatRow second;
    second.guid = QStringLiteral("iMessage;-;bob@example.com");
    second.chatIdentifier = QStringLiteral("bob@example.com");
    second.serviceName = QStringLiteral("iMessage");
    second.handleIds = {bob};
    const qint64 bobChat = builder.addChat(second);

    MessageRow hello =
        row(QStringLiteral("A1"), QStringLiteral("Hello Ann"), dateAt(1, 9, inSeconds), annChat);
    hello.isFromMe = 1;
    builder.addMessage(hello);
    MessageRow archived = row(QStringLiteral("A2"), std::nullopt, dateAt(1, 10, inSeconds), annChat);
    archived.attributedBody = typedStreamAttributedBody(QStringLiteral("Hi from the archive"));
    archived.handleId = ann;
    builder.addMessage(archived);
    MessageRow picture =
        row(QStringLiteral("A3"), QStringLiteral("\uFFFC"), dateAt(1, 11, inSeconds), annChat);
    picture.handleId = ann;
    picture.cacheHasAttachments = 1;
    const qint64 pictureId = builder.addMessage(picture);
    AttachmentRow image;
    image.guid = QStringLiteral("att-1");
    image.filename = QStringLiteral("~/Library/SMS/Attachments/0a/10/IMG_0001.JPG");
    image.mimeType = QStringLiteral("image/jpeg");
    image.transferName = QStringLiteral("IMG_0001.JPG");
    image.uti = QStringLiteral("public.jpeg");
    image.totalBytes = 2048;
    builder.addAttachment(pictureId, image);
    if (withReaction) {
        MessageRow liked =
            row(QStringLiteral("A4"), QStringLiteral("Liked “Hello Ann”"), dateAt(1, 12, inSeconds), annChat);
        liked.handleId = ann;
        liked.associatedMessageGuid = QStringLiteral("p:0/A1");
        liked.associatedMessageType = 2001;
        builder.addMessage(liked);
    }
    MessageRow bobText =
        row(QStringLiteral("B1"), QStringLiteral("Lunch?"), dateAt(2, 9, inSeconds), bobChat);
    bobText.handleId = bob;
    bobText.service = QStringLiteral("SMS");
    builder.addMessage(bobText);
    return builder;
}

QStringList shown(const QList<Message> &messages)
{
    QStringList lines;
    for (const Message &message : messages) {
        lines << QStringLiteral("%1|%2|%3|%4")
                     .arg(toStoredValue(message.direction), message.sender.value_or(QStringLiteral("-")),
                          message.message,
                          message.rawDate ? message.rawDate->toString(Qt::ISODate) : QString());
    }
    return lines;
}

} // namespace

class DatabaseLayoutsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;

    QString path() { return m_dir.filePath(QStringLiteral("sms%1.db").arg(++m_count)); }

private slots:
    void everyLayoutReadsTheSameConversations_data()
    {
        QTest::addColumn<DatabaseLayout>("layout");
        QTest::addColumn<bool>("hasReactions");
        QTest::addColumn<bool>("inSeconds");
        QTest::newRow("current") << DatabaseLayout::current << true << false;
        QTest::newRow("iOS 10 to 13") << DatabaseLayout::iOS10to13 << true << false;
        QTest::newRow("iOS 6 to 9, dates in seconds") << DatabaseLayout::iOS6to9 << false << true;
        QTest::newRow("iOS 6 to 9, dates in nanoseconds") << DatabaseLayout::iOS6to9 << false << false;
    }

    void everyLayoutReadsTheSameConversations()
    {
        QFETCH(DatabaseLayout, layout);
        QFETCH(bool, hasReactions);
        QFETCH(bool, inSeconds);
        const QString file = path();
        conversations(hasReactions, inSeconds).writeTo(file, layout);
        {
            // The fixture really has the older shape.
            SqliteDatabase db(file, SqliteDatabase::Mode::readOnly);
            auto probe =
                db.prepare(QStringLiteral("SELECT COUNT(*) AS n FROM pragma_table_info('attachment') "
                                          "WHERE name = 'is_sticker'"));
            QVERIFY(probe.next());
            QCOMPARE(probe.requiredInt("n"), layout == DatabaseLayout::iOS6to9 ? 0 : 1);
        }

        const SMSReaderService reader(file);
        const QList<ChatSummary> summaries = reader.fetchChatSummaries();
        QCOMPARE(summaries.size(), 2);
        QCOMPARE(summaries.at(0).chatIdentifier, QStringLiteral("bob@example.com"));
        QCOMPARE(summaries.at(0).lastMessagePreview, std::optional<QString>(QStringLiteral("Lunch?")));
        QCOMPARE(summaries.at(1).chatIdentifier, QStringLiteral("+15550101"));
        QCOMPARE(summaries.at(1).attachmentCount, 1);
        QCOMPARE(summaries.at(1).messageCount, hasReactions ? 4 : 3);

        const QList<Message> ann = reader.fetchMessages(summaries.at(1).chatIds);
        QCOMPARE(shown(ann), QStringList({
                                 "out|-|Hello Ann|2015-06-01T09:00:00Z",
                                 "in|+15550101|Hi from the archive|2015-06-01T10:00:00Z",
                                 "in|+15550101|\uFFFC|2015-06-01T11:00:00Z",
                             }));
        QCOMPARE(ann.at(0).reactions.size(), hasReactions ? 1 : 0);
        if (hasReactions)
            QCOMPARE(ann.at(0).reactions.first().type, Reaction::Type::like);
        QCOMPARE(ann.at(2).attachments.size(), 1);
        const Attachment &image = ann.at(2).attachments.first();
        QCOMPARE(image.kind, Attachment::Kind::image);
        QCOMPARE(image.originalFilename, QStringLiteral("IMG_0001.JPG"));
        QCOMPARE(image.totalBytes, 2048);
        for (const Message &message : ann) {
            QVERIFY(!message.balloonBundleId && !message.replyToText && !message.isEdited &&
                    !message.isUnsent);
        }

        const QList<Message> bob = reader.fetchMessages(summaries.at(0).chatIds);
        QCOMPARE(shown(bob), QStringList({"in|bob@example.com|Lunch?|2015-06-02T09:00:00Z"}));
        QCOMPARE(bob.first().serviceType, Message::ServiceType::sms);
    }

    void statementsNameOnlyColumnsThatExist_data()
    {
        QTest::addColumn<DatabaseLayout>("layout");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("neutral");
        QTest::newRow("current") << DatabaseLayout::current
                                 << QStringList{"m.payload_data", "m.thread_originator_guid",
                                                "m.message_summary_info", "a.is_sticker"}
                                 << QStringList{};
        QTest::newRow("iOS 10 to 13")
            << DatabaseLayout::iOS10to13
            << QStringList{"m.payload_data", "m.balloon_bundle_id", "a.is_sticker"}
            << QStringList{"NULL AS thread_originator_guid", "0 AS date_edited", "NULL AS summary_info"};
        QTest::newRow("iOS 6 to 9") << DatabaseLayout::iOS6to9 << QStringList{"m.attributedBody", "a.uti"}
                                    << QStringList{"NULL AS payload_data", "0 AS associated_message_type",
                                                   "NULL AS balloon_bundle_id", "0 AS is_sticker"};
    }

    void statementsNameOnlyColumnsThatExist()
    {
        QFETCH(DatabaseLayout, layout);
        QFETCH(QStringList, present);
        QFETCH(QStringList, neutral);
        const QString file = path();
        conversations(false, false).writeTo(file, layout);
        const SMSReaderService reader(file);
        const DatabaseColumns columns = reader.databaseColumns();
        const QString statements = SMSReaderService::messagesQuery(columns, {1}, {}).sql +
                                   SMSReaderService::attachmentsQuery(columns, {1}).sql;
        for (const QString &piece : present + neutral)
            QVERIFY2(statements.contains(piece), qPrintable(piece));
        QVERIFY(!statements.contains(QLatin1String("cache_has_attachments")));
    }

    // iOS 5 had neither "chat" nor "handle"; a layout with "handle" but no "chat" is damaged.
    void layoutsWithoutChatOrMessageTablesAreRefused_data()
    {
        const QString tooOld = QStringLiteral(
            "This backup's Messages database comes from iOS 5 or earlier, which Quorlin cannot read yet.");
        const QString damaged = QStringLiteral(
            "This backup's Messages database has no conversation table; it may be damaged or incomplete.");
        QTest::addColumn<QString>("damage");
        QTest::addColumn<SMSReaderError::Case>("errorCase");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no chat or handle table (iOS 5)")
            << "DROP TABLE chat; DROP TABLE handle" << SMSReaderError::Case::unsupportedDatabase << tooOld;
        QTest::newRow("no chat table beside a handle table")
            << "DROP TABLE chat" << SMSReaderError::Case::incompleteDatabase << damaged;
        QTest::newRow("no message table")
            << "DROP TABLE message" << SMSReaderError::Case::unsupportedDatabase << tooOld;
        QTest::newRow("no message table, but chat and handle")
            << "DROP TABLE message; DROP TABLE attachment" << SMSReaderError::Case::unsupportedDatabase
            << tooOld;
        QTest::newRow("no tables at all")
            << "DROP TABLE chat; DROP TABLE message" << SMSReaderError::Case::unsupportedDatabase << tooOld;
    }

    void layoutsWithoutChatOrMessageTablesAreRefused()
    {
        QFETCH(QString, damage);
        QFETCH(SMSReaderError::Case, errorCase);
        QFETCH(QString, expected);
        const QString file = path();
        conversations(false, true).writeTo(file, DatabaseLayout::iOS6to9);
        {
            SqliteDatabase db(file, SqliteDatabase::Mode::readWrite);
            for (const QString &statement : damage.split(QStringLiteral("; ")))
                db.execute(statement);
        }
        const SMSReaderService reader(file);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                if (attempt == 0)
                    (void)reader.fetchChatSummaries();
                else
                    (void)reader.fetchMessages({1});
                QFAIL("expected a failure");
            } catch (const SMSReaderError &error) {
                QCOMPARE(error.errorCase(), errorCase);
                QCOMPARE(error.description(), expected);
            }
        }
    }
};

QUORLIN_TEST_GUILESS_MAIN(DatabaseLayoutsTest)
#include "tst_databaselayouts.moc"
