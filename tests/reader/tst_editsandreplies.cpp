#include "reader/smsreaderservice.h"
#include "reader/summaryinfo.h"
#include "sample/plistbytes.h"
#include "sample/archivedbodies.h"
#include "sample/smsdatabasebuilder.h"
#include "common/testregistration.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <plist/plist.h>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

const QDateTime editReference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

QDateTime atHour(int hour, int minute = 0)
{
    return QDateTime(QDate(2024, 5, 3), QTime(hour, minute), Qt::UTC);
}

double seconds(const QDateTime &instant)
{
    return double(editReference.secsTo(instant));
}

using Versions = QList<std::pair<QDateTime, QString>>;

QByteArray summaryOf(const Versions &versions, std::optional<QList<int>> retracted = std::nullopt)
{
    QList<TextVersion> part;
    for (const auto &[date, text] : versions)
        part.append({seconds(date), text});
    QMap<int, QList<TextVersion>> edits;
    if (!part.isEmpty())
        edits.insert(0, part);
    return messageSummaryInfo(edits, retracted);
}


} // namespace

class EditsAndRepliesTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_count = 0;
    qint64 m_chat = 0;
    qint64 m_handle = 0;

    SmsDatabaseBuilder conversation()
    {
        SmsDatabaseBuilder builder;
        m_handle = builder.addHandle(QStringLiteral("+15550199"));
        ChatRow chat;
        chat.guid = QStringLiteral("iMessage;-;+15550199");
        chat.chatIdentifier = QStringLiteral("+15550199");
        chat.handleIds = {m_handle};
        m_chat = builder.addChat(chat);
        return builder;
    }

    MessageRow row(const QString &guid, std::optional<QString> text, const QDateTime &date,
                   bool fromMe = false)
    {
        MessageRow message;
        message.guid = guid;
        message.text = std::move(text);
        message.date = SmsDatabaseBuilder::appleNanoseconds(date);
        message.isFromMe = fromMe ? 1 : 0;
        message.handleId = fromMe ? 0 : m_handle;
        message.chatIds = {m_chat};
        return message;
    }

    QList<Message> load(const SmsDatabaseBuilder &builder, SMSReaderService::LoadOptions options = {})
    {
        const QString path = m_dir.filePath(QStringLiteral("sms%1.db").arg(++m_count));
        builder.writeTo(path);
        return SMSReaderService(path).fetchMessages({m_chat}, options);
    }

private slots:
    void repliesQuoteTheirOriginal()
    {
        SmsDatabaseBuilder builder = conversation();
        builder.addMessage(row(QStringLiteral("O1"), QStringLiteral("Dinner at 8?"), atHour(9), true));
        MessageRow archived = row(QStringLiteral("O2"), std::nullopt, atHour(10));
        archived.attributedBody = typedStreamAttributedBody(QStringLiteral("Bring the map"));
        builder.addMessage(archived);
        MessageRow toMine = row(QStringLiteral("R1"), QStringLiteral("Sure"), atHour(11));
        toMine.threadOriginatorGuid = QStringLiteral("O1");
        builder.addMessage(toMine);
        MessageRow toTheirs = row(QStringLiteral("R2"), QStringLiteral("Will do"), atHour(12), true);
        toTheirs.threadOriginatorGuid = QStringLiteral("O2");
        builder.addMessage(toTheirs);
        MessageRow orphan = row(QStringLiteral("R3"), QStringLiteral("Still here"), atHour(13));
        orphan.threadOriginatorGuid = QStringLiteral("not-in-this-backup");
        builder.addMessage(orphan);
        MessageRow self = row(QStringLiteral("R4"), QStringLiteral("Myself"), atHour(14));
        self.threadOriginatorGuid = QStringLiteral("R4");
        builder.addMessage(self);

        const QList<Message> messages = load(builder);
        QCOMPARE(messages.size(), 6);
        QCOMPARE(messages.at(2).replyToSender, std::optional<QString>(QStringLiteral("Me")));
        QCOMPARE(messages.at(2).replyToText, std::optional<QString>(QStringLiteral("Dinner at 8?")));
        QCOMPARE(messages.at(3).replyToSender, std::optional<QString>(QStringLiteral("+15550199")));
        QCOMPARE(messages.at(3).replyToText, std::optional<QString>(QStringLiteral("Bring the map")));
        // A missing original (or a row naming itself) gives no quote and costs nothing else.
        for (int i : {0, 1, 4, 5})
            QVERIFY2(!messages.at(i).replyToSender && !messages.at(i).replyToText,
                     qPrintable(QString::number(i)));
        QCOMPARE(messages.at(4).message, QStringLiteral("Still here"));
        QCOMPARE(messages.at(4).sender, std::optional<QString>(QStringLiteral("+15550199")));
    }

    void editsAndUnsending_data()
    {
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<bool>("dateEdited");
        QTest::addColumn<std::optional<QString>>("text");
        QTest::addColumn<qint64>("partCount");
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("unsent");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("history");

        const std::optional<QString> none;
        const auto text = [](const char *t) { return std::optional<QString>(QString::fromUtf8(t)); };
        QTest::newRow("edited once") << summaryOf({{atHour(9), "Helo"}, {atHour(9, 1), "Hello"}}) << true
                                     << text("Hello") << qint64(1) << true << false << "Hello"
                                     << QStringList{"2024-05-03T09:00:00Z Helo"};
        QTest::newRow("edited twice")
            << summaryOf({{atHour(9), "one"}, {atHour(9, 2), "two"}, {atHour(9, 5), "three"}}) << true
            << text("three") << qint64(1) << true << false << "three"
            << QStringList{"2024-05-03T09:00:00Z one", "2024-05-03T09:02:00Z two"};
        QTest::newRow("summary without date_edited is no edit")
            << summaryOf({{atHour(9), "Helo"}, {atHour(9, 1), "Hello"}}) << false << text("Hello")
            << qint64(1) << false << false << "Hello" << QStringList{};
        QTest::newRow("unsent") << summaryOf({}, QList<int>{0}) << true << none << qint64(1) << false << true
                                << "This message was unsent." << QStringList{};
        QTest::newRow("edited then unsent")
            << summaryOf({{atHour(9), "first"}, {atHour(9, 1), "second"}}, QList<int>{0}) << true << none
            << qint64(1) << false << true << "This message was unsent." << QStringList{};
        QTest::newRow("unsent with an empty list but nothing left")
            << summaryOf({}, QList<int>{}) << true << text("") << qint64(1) << false << true
            << "This message was unsent." << QStringList{};
        QTest::newRow("one part of two unsent")
            << summaryOf({}, QList<int>{1}) << true << text("kept") << qint64(2) << false << false
            << "kept (part of this message was unsent)" << QStringList{};
        QTest::newRow("all parts of two unsent, text still stored")
            << summaryOf({}, QList<int>{1, 0, 1}) << true << text("kept") << qint64(2) << false << true
            << "This message was unsent." << QStringList{};
        QTest::newRow("not a property list") << QByteArray("garbage bytes") << true << text("as is")
                                             << qint64(1) << false << false << "as is" << QStringList{};
    }

    void editsAndUnsending()
    {
        QFETCH(QByteArray, summary);
        QFETCH(bool, dateEdited);
        QFETCH(std::optional<QString>, text);
        QFETCH(qint64, partCount);

        SmsDatabaseBuilder builder = conversation();
        builder.addMessage(row(QStringLiteral("before"), QStringLiteral("plain"), atHour(8)));
        MessageRow message = row(QStringLiteral("M"), text, atHour(9), true);
        message.error = 22;
        message.messageSummaryInfo = summary;
        message.partCount = partCount;
        if (dateEdited)
            message.dateEdited = SmsDatabaseBuilder::appleNanoseconds(atHour(9, 5));
        builder.addMessage(message);
        MessageRow reply = row(QStringLiteral("R"), QStringLiteral("what?"), atHour(10));
        reply.threadOriginatorGuid = QStringLiteral("M");
        builder.addMessage(reply);

        const QList<Message> messages = load(builder);
        QCOMPARE(messages.size(), 3);
        QVERIFY(!messages.at(0).isEdited && !messages.at(0).isUnsent);
        const Message &loaded = messages.at(1);
        QTEST(loaded.isEdited, "edited");
        QTEST(loaded.isUnsent, "unsent");
        QTEST(loaded.message, "shown");
        QStringList history;
        for (const EditedVersion &version : loaded.editHistory)
            history << version.date->toString(Qt::ISODate) + QLatin1Char(' ') + version.text;
        QTEST(history, "history");
        QFETCH(bool, unsent);
        QCOMPARE(loaded.direction, unsent ? Message::Direction::system : Message::Direction::out);
        QCOMPARE(loaded.isNotDelivered, !unsent);
        QCOMPARE(loaded.rawDate, std::optional<QDateTime>(atHour(9)));
        QCOMPARE(messages.at(2).replyToText, std::optional<QString>(loaded.message));
    }

    void unsentMessageLosesItsAttachmentsAndReactions()
    {
        SmsDatabaseBuilder builder = conversation();
        MessageRow message = row(QStringLiteral("M"), QStringLiteral("\uFFFC"), atHour(9));
        message.messageSummaryInfo = summaryOf({}, QList<int>{0});
        const qint64 id = builder.addMessage(message);
        AttachmentRow picture;
        picture.guid = QStringLiteral("att");
        picture.filename = QStringLiteral("~/Library/SMS/Attachments/aa/01/IMG.jpeg");
        picture.mimeType = QStringLiteral("image/jpeg");
        builder.addAttachment(id, picture);
        MessageRow loved = row(QStringLiteral("L"), QStringLiteral("Loved an image"), atHour(10), true);
        loved.associatedMessageGuid = QStringLiteral("p:0/M");
        loved.associatedMessageType = 2000;
        builder.addMessage(loved);
        const QList<Message> messages = load(builder);
        QCOMPARE(messages.size(), 1);
        QVERIFY(messages.first().isUnsent);
        QVERIFY(messages.first().attachments.isEmpty());
        QVERIFY(messages.first().reactions.isEmpty());
        QCOMPARE(messages.first().sender, std::optional<QString>(QStringLiteral("+15550199")));
    }

    void summaryParts_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<QStringList>("earlier");
        QTest::addColumn<QList<qint64>>("retracted");

        QMap<int, QList<TextVersion>> twoParts;
        twoParts.insert(0, {{100, "a1"}, {300, "a2"}, {500, "a3"}});
        twoParts.insert(1, {{200, "b1"}, {400, "b2"}});
        QTest::newRow("two edited parts interleave by date")
            << messageSummaryInfo(twoParts) << true << QStringList{"a1", "b1", "a2"} << QList<qint64>{};
        QTest::newRow("retracted parts sorted and distinct")
            << messageSummaryInfo({}, QList<int>{3, 1, 3}) << true << QStringList{} << QList<qint64>{1, 3};
        QTest::newRow("empty") << QByteArray() << false << QStringList{} << QList<qint64>{};
        QTest::newRow("xml list is not read") << QByteArray("<?xml version=\"1.0\"?><plist><dict/></plist>")
                                              << false << QStringList{} << QList<qint64>{};
        QTest::newRow("array at the top")
            << sample::binaryPlist(plist_new_array()) << false << QStringList{} << QList<qint64>{};

        // Keys and values of the wrong kinds are skipped, the rest is read.
        plist_t odd = plist_new_dict();
        plist_t ec = plist_new_dict();
        plist_dict_set_item(ec, "x", plist_new_array());
        plist_dict_set_item(ec, "-1", plist_new_array());
        plist_dict_set_item(ec, "99999999999", plist_new_array());
        plist_dict_set_item(ec, "2", plist_new_string("not a list"));
        plist_t versions = plist_new_array();
        plist_array_append_item(versions, plist_new_string("not a dict"));
        plist_t noText = plist_new_dict();
        plist_dict_set_item(noText, "d", plist_new_real(1));
        plist_array_append_item(versions, noText);
        plist_t undated = plist_new_dict();
        const QByteArray body = typedStreamAttributedBody(QStringLiteral("kept"));
        plist_dict_set_item(undated, "t", plist_new_data(body.constData(), uint64_t(body.size())));
        plist_dict_set_item(undated, "d", plist_new_real(1e300));
        plist_array_append_item(versions, undated);
        plist_array_append_item(versions, plist_copy(undated));
        plist_dict_set_item(ec, "0", versions);
        plist_dict_set_item(odd, "ec", ec);
        plist_t rp = plist_new_array();
        plist_array_append_item(rp, plist_new_string("0"));
        plist_array_append_item(rp, plist_new_uint(uint64_t(-5)));
        plist_array_append_item(rp, plist_new_real(2.0));
        plist_dict_set_item(odd, "rp", rp);
        // A key with a NUL inside once made the key walk abort the program.
        QTest::newRow("key with a NUL inside")
            << QByteArray::fromBase64("YnBsaXN0MDDTAQIDBBQWUmVjUmVwUnJw0gUGBw9RMFExoggN0gkKCwxRZFFdEAFPEEticG"
                                      "xpc3QwMGxicAlzadMaChMMEASi"
                                      "AAAAAAAAAAwQBRUPEggYHR8hJCkrLQAAAAAAAQEAAAAAAAAAAAEAAAAAAAAAAAAAAAAAAC"
                                      "DSAPbs8xAEohULEACjCxcXEGcB"
                                      "lIQBK6IQEtIJChEMEALSCQoTDBAEohULEACjCxcXEAUIDxIVGB00ISQpKy0vJJKUEJyopZ"
                                      "6qo64AAP//////w8PDw///////"
                                      "/wAAAAEBAAAAAAAAABgAAAAAAAAAAAAAAAAAAACw")
            << true << QStringList{} << QList<qint64>{};
        QTest::newRow("odd shapes") << sample::binaryPlist(odd) << true << QStringList{"kept"} << QList<qint64>{2};
    }

    void summaryParts()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, parsed);
        const std::optional<SummaryInfo> info = parseSummaryInfo(bytes);
        QCOMPARE(info.has_value(), parsed);
        if (!info)
            return;
        QStringList earlier;
        for (const EditedVersion &version : info->earlierVersions)
            earlier << version.text;
        QTEST(earlier, "earlier");
        QTEST(info->retractedParts, "retracted");
    }

    void coverageNeverLoopsOverThePartCount()
    {
        const std::optional<SummaryInfo> info = parseSummaryInfo(messageSummaryInfo({}, QList<int>{0, 1, 2}));
        QVERIFY(info);
        QVERIFY(info->retractsAllOf(3));
        QVERIFY(!info->retractsAllOf(4));
        QVERIFY(info->retractsAllOf(2));
        QVERIFY(!info->retractsAllOf(0));
        QVERIFY(!info->retractsAllOf(std::numeric_limits<qint64>::max()));
    }

    void repliesToMessagesOutsideTheLoadedRange()
    {
        // The original lies before the loaded range: the reply still loads, only without a quote.
        SmsDatabaseBuilder builder = conversation();
        builder.addMessage(row(QStringLiteral("O"), QStringLiteral("early"), atHour(8)));
        MessageRow reply = row(QStringLiteral("R"), QStringLiteral("late"), atHour(12));
        reply.threadOriginatorGuid = QStringLiteral("O");
        builder.addMessage(reply);
        const QList<Message> messages = load(builder, {atHour(10), std::nullopt});
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.first().message, QStringLiteral("late"));
    }
};

QUORLIN_TEST_GUILESS_MAIN(EditsAndRepliesTest)
#include "tst_editsandreplies.moc"
