/*
 * Checks the text header that exports place above a conversation: each format's stored name and
 * its round trip, the emoji for each reaction type, and the lines headerLines builds for many
 * shapes of chat. Each data row starts from oneToOneChat and changes one field. The matching slot
 * fetches the row, appends the expected generator line and compares the whole list. The generator
 * line holds today's medium date, so it is rebuilt when the test runs instead of being stored in a
 * table.
 */
#include "exportfixtures.h"

#include "export/exportheader.h"
#include "export/exportoptions.h"
#include "support/displayformat.h"

using namespace quorlin;
using namespace quorlin::testing;

class TestExportHeader : public QObject {
    Q_OBJECT

private:
    // Builds the closing header line from a format's human name and the current date, for example
    // "CSV file generated on <today's medium date> using Quorlin".
    static QString generatorLine(const QString &name)
    {
        return name + QStringLiteral(" generated on ") +
               DisplayFormat().mediumDate(QDateTime::currentDateTime()) + QStringLiteral(" using Quorlin");
    }

private slots:
    void formatStoredValues()
    {
        QStringList names;
        // The order of allExportFormats decides the order of names, so the comparison below also
        // pins that order to PDF, CSV, Text, HTML.
        for (ExportFormat format : allExportFormats) {
            names.append(toStoredValue(format));
            // Each stored value must map back to the same format.
            QVERIFY(exportFormatFromStoredValue(toStoredValue(format)) == format);
        }
        QCOMPARE(names, (QStringList{"PDF", "CSV", "Text", "HTML"}));
        // The lookup is case-sensitive, because lowercase "pdf" finds no format, and an empty
        // string also finds none.
        QVERIFY(!exportFormatFromStoredValue(QStringLiteral("pdf")));
        QVERIFY(!exportFormatFromStoredValue(QString()));
    }

    void reactionEmojiTable()
    {
        // Whole strings are compared, so a missing or extra code point after the main symbol fails
        // the test.
        QCOMPARE(reactionEmoji(Reaction::Type::love), QString::fromUcs4(U"\u2764\uFE0F"));
        QCOMPARE(reactionEmoji(Reaction::Type::like), QString::fromUcs4(U"\U0001F44D"));
        QCOMPARE(reactionEmoji(Reaction::Type::dislike), QString::fromUcs4(U"\U0001F44E"));
        QCOMPARE(reactionEmoji(Reaction::Type::laugh), QString::fromUcs4(U"\U0001F602"));
        QCOMPARE(reactionEmoji(Reaction::Type::emphasize), QString::fromUcs4(U"\u203C\uFE0F"));
        QCOMPARE(reactionEmoji(Reaction::Type::question), QString::fromUcs4(U"\u2753"));
    }

    void generatorNames_data()
    {
        QTest::addColumn<ExportFormat>("format");
        QTest::addColumn<QString>("name");
        QTest::newRow("pdf") << ExportFormat::pdf << "PDF document";
        QTest::newRow("csv") << ExportFormat::csv << "CSV file";
        QTest::newRow("text") << ExportFormat::text << "Text file";
        QTest::newRow("html") << ExportFormat::html << "HTML document";
    }

    void generatorNames()
    {
        QFETCH(ExportFormat, format);
        QFETCH(QString, name);
        // Only the last header line is compared, so these rows pin each format's name and nothing
        // else.
        QCOMPARE(headerLines(oneToOneChat(), format).constLast(), generatorLine(name));
    }

    void lines_data()
    {
        QTest::addColumn<Chat>("chat");
        QTest::addColumn<QStringList>("expected");

        // For the base chat, the device line reads "Ann's iPhone" and the contact line "Bob
        // (+15551234)". With no items, no date line or count line follows.
        const Chat base = oneToOneChat();
        QTest::newRow("empty conversation")
            << base << QStringList{"Messages exported from: Ann's iPhone", "With: Bob (+15551234)"};

        // Messages without dates are still counted ("2 messages"), but no "Conversation:" line
        // appears because there is no date to span.
        Chat undated = base;
        undated.items = {message(Message::Direction::in, "a"), message(Message::Direction::out, "b")};
        QTest::newRow("undated messages count but give no span")
            << undated
            << QStringList{"Messages exported from: Ann's iPhone", "With: Bob (+15551234)", "2 messages"};

        // The earliest and latest dates fall at 9:00 and 21:00 on the same day, so the span
        // collapses to the single date "Mar 2, 2025". The undated middle message still counts,
        // giving 3.
        Chat oneDay = base;
        oneDay.items = {message(Message::Direction::in, "a", utc(2025, 3, 2, 9)),
                        message(Message::Direction::out, "b"),
                        message(Message::Direction::in, "c", utc(2025, 3, 2, 21))};
        oneDay.items[0].attachments = {attachment("a.jpg", Attachment::Kind::image)};
        QTest::newRow("one day, one attachment")
            << oneDay
            << QStringList{"Messages exported from: Ann's iPhone", "With: Bob (+15551234)",
                           "Conversation: Mar 2, 2025", "3 messages \u00B7 1 attachment"};

        Chat single = base;
        single.items = {message(Message::Direction::in, "a", utc(2025, 3, 9))};
        single.items[0].attachments = {attachment("a.jpg", Attachment::Kind::image)};
        // One message and one attachment must use the singular words.
        QTest::newRow("singular forms")
            << single
            << QStringList{"Messages exported from: Ann's iPhone", "With: Bob (+15551234)",
                           "Conversation: Mar 9, 2025", "1 message \u00B7 1 attachment"};

        // The items are out of order, and the earlier date sits on the second item. The span
        // therefore uses the minimum and maximum dates, not the first and last items. Attachments
        // add up across messages, including the link: 2 + 1 = 3.
        Chat span = base;
        span.items = {message(Message::Direction::out, "b", utc(2025, 4, 1)),
                      message(Message::Direction::system, "a", utc(2024, 12, 31))};
        span.items[0].attachments = {attachment("a.jpg", Attachment::Kind::image),
                                     attachment("b.mov", Attachment::Kind::video)};
        span.items[1].attachments = {attachment("c", Attachment::Kind::link)};
        QTest::newRow("span from earliest to latest, plural attachments")
            << span
            << QStringList{"Messages exported from: Ann's iPhone", "With: Bob (+15551234)",
                           "Conversation: Dec 31, 2024 \u2013 Apr 1, 2025",
                           "2 messages \u00B7 3 attachments"};

        // A device name of only whitespace counts as absent, so the line falls back to "iPhone".
        // After trimming, the display name equals the handle, so the handle appears alone, without
        // brackets.
        Chat noDevice = base;
        noDevice.deviceName = QStringLiteral(" \n ");
        noDevice.displayName = QStringLiteral(" +15551234 ");
        QTest::newRow("blank device, name equal to handle")
            << noDevice << QStringList{"Messages exported from: iPhone", "With: +15551234"};

        // With the device name and display name unset and a blank identifier, the contact line
        // still reads "With: Bob".
        Chat noHandle = base;
        noHandle.deviceName.reset();
        noHandle.displayName.reset();
        noHandle.chatIdentifier = QStringLiteral("  ");
        QTest::newRow("no device, no name, no handle")
            << noHandle << QStringList{"Messages exported from: iPhone", "With: Bob"};

        // Two participants with an empty room name still count as one-to-one, so the "With:" line
        // appears instead of "Participants:".
        Chat twoPeople = base;
        twoPeople.roomName = QString();
        twoPeople.participants = {"+15551234", "+15559999"};
        QTest::newRow("two participants and an empty room is one-to-one")
            << twoPeople << QStringList{"Messages exported from: Ann's iPhone", "With: Bob (+15551234)"};

        // A non-empty room name turns the chat into a group, which lists participants instead.
        Chat room = base;
        room.roomName = QStringLiteral("chat123");
        QTest::newRow("a room makes a group")
            << room << QStringList{"Messages exported from: Ann's iPhone", "Participants: +15551234"};

        // The participants come out sorted: "+15559999" sorts before the letters, and "amy" before
        // "zed".
        Chat three = base;
        three.participants = {"zed@example.com", "+15559999", "amy@example.com"};
        QTest::newRow("three participants, sorted")
            << three
            << QStringList{"Messages exported from: Ann's iPhone",
                           "Participants: +15559999, amy@example.com, zed@example.com"};

        // The result matches sorting and dropping exact duplicates before trimming: "", "  ", "
        // Zed", "Amy", "Zed" are left. Trimming then turns " Zed" into a second "Zed", and the
        // blanks are dropped, which gives "Zed, Amy, Zed".
        Chat duplicates = base;
        duplicates.participants = {"Zed", " Zed", "Amy", "Zed", "", "  "};
        QTest::newRow("duplicates dropped before trimming")
            << duplicates
            << QStringList{"Messages exported from: Ann's iPhone", "Participants: Zed, Amy, Zed"};

        // When every participant is blank, the group line falls back to the chat title.
        Chat blankGroup = base;
        blankGroup.title = QStringLiteral("Family");
        blankGroup.participants = {"", " ", "\n"};
        QTest::newRow("group without names uses the title")
            << blankGroup << QStringList{"Messages exported from: Ann's iPhone", "Participants: Family"};
    }

    void lines()
    {
        QFETCH(Chat, chat);
        QFETCH(QStringList, expected);
        // The rows leave out the generator line, so it is added here for the text format used
        // below.
        expected.append(generatorLine(QStringLiteral("Text file")));
        QCOMPARE(headerLines(chat, ExportFormat::text), expected);
    }
};

QUORLIN_EXPORT_TEST_MAIN(TestExportHeader)
#include "tst_exportheader.moc"
