#include "exportfixtures.h"

#include "export/csvwriter.h"

#include <QTemporaryFile>

using namespace quorlin;
using namespace quorlin::testing;

class TestCSV : public QObject {
    Q_OBJECT

private slots:
    void emptyConversationIsTheHeaderRowAlone()
    {
        QCOMPARE(
            renderCsv(oneToOneChat()),
            QStringLiteral("Direction,Sender,Date,Time,Service,Message,ReplyToSender,ReplyToText,Attachments,"
                           "Reactions"));
    }

    void rows()
    {
        Chat chat = oneToOneChat();
        Message hello = message(Message::Direction::out, "Hello", utc(2025, 3, 2, 9, 41));
        hello.serviceType = Message::ServiceType::sms;
        hello.reactions = {reaction(Reaction::Type::laugh, "+15551234"),
                           reaction(Reaction::Type::emphasize, "Me")};

        Message answer = message(Message::Direction::in, "He said \"no\"\nthen left", utc(2025, 3, 3, 10),
                                 QStringLiteral("+1555"));
        answer.replyToText = QStringLiteral("Hello \"there\"");
        answer.attachments = {attachment("a,b.jpg", Attachment::Kind::image),
                              attachment("preview", Attachment::Kind::link)};

        Message handwriting = message(Message::Direction::in, "");
        handwriting.balloonBundleId = QStringLiteral("com.apple.Handwriting.HandwritingProvider");
        handwriting.replyToSender = QStringLiteral("Ann");
        handwriting.replyToText = QString();

        Message system = message(Message::Direction::system, "left");
        system.serviceType = Message::ServiceType::unknown;

        chat.items = {hello, answer, handwriting, system};
        const QString expected = QStringLiteral(
            "Direction,Sender,Date,Time,Service,Message,ReplyToSender,ReplyToText,Attachments,Reactions\n"
            "\"out\",\"\",\"3/2/25\",\"9:41 AM\",\"sms\",\"Hello\",\"\",\"\",\"\",\"\U0001F602 +15551234; "
            "\u203C\uFE0F Me\"\n"
            "\"in\",\"+1555\",\"3/3/25\",\"10:00 AM\",\"iMessage\",\"He said \"\"no\"\"\nthen left\",\"\","
            "\"Hello \"\"there\"\"\",\"a,b.jpg (missing); preview\",\"\"\n"
            "\"in\",\"\",\"\",\"\",\"iMessage\",\"[Handwritten message]\",\"Ann\",\"\",\"\",\"\"\n"
            "\"system\",\"\",\"\",\"\",\"unknown\",\"left\",\"\",\"\",\"\",\"\"");
        QCOMPARE(renderCsv(chat), expected);
    }

    // Each row names its own sender, in runs or alternating, named or not, and none for mine.
    void senderColumnFollowsEveryRow()
    {
        Chat chat = oneToOneChat();
        chat.contacts.insert(QStringLiteral("+1555"),
                             Contact{1, QStringLiteral("Ann Lee"), QStringLiteral("Ann"), {}});
        const QList<std::optional<QString>> senders{
            QStringLiteral("+1555"),          QStringLiteral("+1555"),
            QStringLiteral("bo@example.com"), std::nullopt,
            QStringLiteral("+1555"),          QStringLiteral("bo@example.com")};
        QStringList expected;
        for (const std::optional<QString> &sender : senders) {
            chat.items.append(sender ? message(Message::Direction::in, "hi", std::nullopt, *sender)
                                     : message(Message::Direction::out, "hi"));
            expected << (!sender                             ? QString()
                         : *sender == QLatin1String("+1555") ? QStringLiteral("Ann Lee (+1555)")
                                                             : *sender);
        }
        QStringList lines = renderCsv(chat).split(QLatin1Char('\n'));
        lines.removeFirst();
        QStringList found;
        for (const QString &line : std::as_const(lines))
            found << line.section(QLatin1Char(','), 1, 1).remove(QLatin1Char('"'));
        QCOMPARE(found, expected);
    }

    void editsKeepTheColumnsAndShowTheFinalText()
    {
        Chat chat = oneToOneChat();
        Message edited = message(Message::Direction::out, "final", utc(2025, 3, 2, 9, 41));
        edited.isEdited = true;
        edited.editHistory = {{utc(2025, 3, 2, 9, 40), QStringLiteral("first")}};
        Message unsent = message(Message::Direction::system, "This message was unsent.");
        unsent.isUnsent = true;
        chat.items = {edited, unsent};
        const QString expected = QStringLiteral(
            "Direction,Sender,Date,Time,Service,Message,ReplyToSender,ReplyToText,Attachments,Reactions\n"
            "\"out\",\"\",\"3/2/25\",\"9:41 AM\",\"iMessage\",\"final\",\"\",\"\",\"\",\"\"\n"
            "\"system\",\"\",\"\",\"\",\"iMessage\",\"This message was unsent.\",\"\",\"\",\"\",\"\"");
        QCOMPARE(renderCsv(chat), expected);
    }

    void attachmentWithAFileIsNotMarked()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        Chat chat = oneToOneChat();
        Message photo = message(Message::Direction::out, "");
        photo.attachments = {attachment("here.jpg", Attachment::Kind::image),
                             attachment("gone.jpg", Attachment::Kind::image)};
        photo.attachments[0].filePath = file.fileName();
        chat.items = {photo};
        QVERIFY(renderCsv(chat).endsWith(QStringLiteral("\"here.jpg; gone.jpg (missing)\",\"\"")));
    }
};

QUORLIN_EXPORT_TEST_MAIN(TestCSV)
#include "tst_csv.moc"
