/*
 * Checks the plain-text transcript: the export header lines and a 40-dash rule, then one line per
 * message, with indented lines for replies, attachments and reactions. Each test compares the
 * whole output with an exact expected string, fixing the sender labels, date formats, quoting, and
 * the absence of a newline after the last message.
 */
#include "exportfixtures.h"

#include "export/exportheader.h"
#include "export/transcriptwriter.h"

using namespace quorlin;
using namespace quorlin::testing;

class TestTranscript : public QObject {
    Q_OBJECT

private:
    // Rebuilds the transcript's opening on its own terms: the text-format header lines joined by
    // newlines, then a rule of 40 dashes, each ending in a newline.
    static QString header(const Chat &chat)
    {
        return headerLines(chat, ExportFormat::text).join(QLatin1Char('\n')) + QLatin1Char('\n') +
               QString(40, QLatin1Char('-')) + QLatin1Char('\n');
    }

private slots:
    void emptyConversationEndsAfterTheRule()
    {
        const Chat chat = oneToOneChat();
        const QString transcript = renderTranscript(chat);
        // With no items the transcript is the header alone, ending right after the rule's newline
        // with no blank line.
        QCOMPARE(transcript, header(chat));
        QVERIFY(transcript.endsWith(QStringLiteral("----------------------------------------\n")));
    }

    void fullConversation()
    {
        Chat chat = oneToOneChat();
        Message hello = message(Message::Direction::out, "Hello", utc(2025, 3, 2, 9, 41));
        hello.reactions = {reaction(Reaction::Type::like, "+15551234")};

        Message answer = message(Message::Direction::in, "Sure \"quoted\"\nsecond line", utc(2025, 3, 3, 10),
                                 QStringLiteral("+15551234"));
        // Longer than 120 characters, to show that a reply quote is printed in full.
        answer.replyToText =
            QStringLiteral("Hello, a long text that is never shortened in the transcript at all, "
                           "whatever its length may be, even past one hundred and twenty.");
        answer.attachments = {attachment("IMG_1.HEIC", Attachment::Kind::image),
                              attachment("preview", Attachment::Kind::link)};
        answer.reactions = {reaction(Reaction::Type::love, "Me"),
                            reaction(Reaction::Type::question, "Unknown")};

        // Whitespace-only text with the handwriting bundle id prints as a [Handwritten message]
        // placeholder under the label [Them].
        Message handwriting = message(Message::Direction::in, " \n");
        handwriting.balloonBundleId = QStringLiteral("com.apple.Handwriting.HandwritingProvider");

        // An empty sender prints as empty brackets, while a reply naming its sender shows that
        // name; the earlier reply without a sender shows ?.
        Message emptySender = message(Message::Direction::in, "hi", {}, QString());
        emptySender.replyToText = QStringLiteral("x");
        emptySender.replyToSender = QStringLiteral("Ann");

        Message dateOnly = message(Message::Direction::system, "Bob named the conversation");
        // A date set only as a string is printed as given, with no time.
        dateOnly.date = QStringLiteral("3/4/25");

        chat.items = {hello, answer, handwriting, emptySender, dateOnly};

        // A blank line follows the rule; the image attachment is marked (missing), the link
        // attachment prints by name only, and the last line has no trailing newline.
        const QString expected =
            header(chat) +
            QStringLiteral("\n[Me] 3/2/25 9:41 AM: Hello\n"
                           "  [Reactions: \U0001F44D +15551234]\n"
                           "[+15551234] 3/3/25 10:00 AM: Sure \"quoted\"\nsecond line\n"
                           "  (replying to ?: \"Hello, a long text that is never shortened in the "
                           "transcript at all, whatever its length may be, even past one hundred "
                           "and twenty.\")\n"
                           "  [Attachments: IMG_1.HEIC (missing), preview]\n"
                           "  [Reactions: \u2764\uFE0F Me, \u2753 Unknown]\n"
                           "[Them]: [Handwritten message]\n"
                           "[]: hi\n"
                           "  (replying to Ann: \"x\")\n"
                           "[System] 3/4/25: Bob named the conversation");
        QCOMPARE(renderTranscript(chat), expected);
    }

    void editedAndUnsentMessages()
    {
        Chat chat = oneToOneChat();
        Message edited = message(Message::Direction::out, "See you at 4", utc(2025, 3, 2, 9, 41));
        edited.isEdited = true;
        // An earlier version is given so that the final check can show it never appears.
        edited.editHistory = {{utc(2025, 3, 2, 9, 40), QStringLiteral("See you at 3")}};
        edited.replyToSender = QStringLiteral("+15551234");
        edited.replyToText = QStringLiteral("When?");
        Message unsent = message(Message::Direction::system, "This message was unsent.",
                                 utc(2025, 3, 2, 9, 42), QStringLiteral("+15551234"));
        // An unsent system message prints its text like any other system line.
        unsent.isUnsent = true;
        // With no date, the line carries only the sender label before the text.
        Message partly = message(Message::Direction::in, "kept (part of this message was unsent)", {},
                                 QStringLiteral("+15551234"));
        chat.items = {edited, unsent, partly};
        const QString expected =
            header(chat) + QStringLiteral("\n[Me] 3/2/25 9:41 AM: See you at 4 (edited)\n"
                                          "  (replying to +15551234: \"When?\")\n"
                                          "[System] 3/2/25 9:42 AM: This message was unsent.\n"
                                          "[+15551234]: kept (part of this message was unsent)");
        QCOMPARE(renderTranscript(chat), expected);
        // Earlier versions are not part of the transcript.
        QVERIFY(!renderTranscript(chat).contains(QLatin1String("at 3")));
    }
};

QUORLIN_EXPORT_TEST_MAIN(TestTranscript)
#include "tst_transcript.moc"
