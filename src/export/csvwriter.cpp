#include "export/csvwriter.h"

#include "export/attachmentfile.h"
#include "export/exportheader.h"

#include <optional>

namespace quorlin {

namespace {

// Every field is quoted, empty ones too, so spreadsheets never guess at a value's type. A quote
// inside is doubled; the rest is copied in one piece per quote.
void appendField(QString &row, QStringView value, bool first = false)
{
    if (!first)
        row += QLatin1Char(',');
    row += QLatin1Char('"');
    qsizetype from = 0;
    for (qsizetype quote = value.indexOf(QLatin1Char('"')); quote >= 0;
         quote = value.indexOf(QLatin1Char('"'), from)) {
        row += value.sliced(from, quote + 1 - from);
        row += QLatin1Char('"');
        from = quote + 1;
    }
    row += value.sliced(from);
    row += QLatin1Char('"');
}

} // namespace

QString renderCsv(const Chat &chat)
{
    QString csv = QStringLiteral(
        "Direction,Sender,Date,Time,Service,Message,ReplyToSender,ReplyToText,Attachments,Reactions");
    // Each row is its text and some eighty characters of other fields: reserved at once, the file
    // is not copied as it grows.
    qsizetype expected = csv.size();
    for (const Message &message : chat.items)
        expected += message.message.size() + 88;
    csv.reserve(expected);
    QString attachments;
    QString reactions;
    // Messages of one sender come in runs: the name is looked up and written out once a run.
    std::optional<QString> senderHandle;
    QString senderField;
    for (const Message &message : chat.items) {
        csv += QLatin1Char('\n');
        attachments.clear();
        for (const Attachment &attachment : message.attachments) {
            if (isGenmoji(attachment))
                continue; // written in the text, as its label
            if (!attachments.isEmpty())
                attachments += QStringLiteral("; ");
            attachments += listedAttachmentName(attachment);
        }
        reactions.clear();
        for (qsizetype i = 0; i < message.reactions.size(); ++i) {
            const Reaction &reaction = message.reactions.at(i);
            if (i > 0)
                reactions += QStringLiteral("; ");
            reactions += reaction.symbol();
            reactions += QLatin1Char(' ');
            reactions += nameForHandle(chat.contacts, reaction.sender);
        }

        appendField(csv, toStoredValue(message.direction), true);
        // The handle stays beside a name: a spreadsheet may be matched against other records.
        if (message.sender != senderHandle) {
            senderHandle = message.sender;
            senderField = message.sender ? nameWithHandle(chat.contacts, *message.sender) : QString();
        }
        appendField(csv, senderField);
        appendField(csv, message.date.value_or(QString()));
        appendField(csv, message.time.value_or(QString()));
        appendField(csv, toStoredValue(message.serviceType));
        // A spreadsheet has no room for a label under a bubble; the text says it instead.
        QString body = message.exportBody();
        if (message.poll) {
            for (const QString &line : message.poll->optionLines(chat.contacts))
                body += QLatin1Char('\n') + line;
        }
        if (message.isRecentlyDeleted)
            body += QStringLiteral(" (recently deleted)");
        for (const QString &note : message.textNotes())
            body += QStringLiteral(" (") + note + QLatin1Char(')');
        appendField(csv, body);
        appendField(csv,
                    message.replyToSender ? nameForHandle(chat.contacts, *message.replyToSender) : QString());
        appendField(csv, message.replyToText.value_or(QString()));
        appendField(csv, attachments);
        appendField(csv, reactions);
    }
    return csv;
}

} // namespace quorlin
