#include "export/csvwriter.h"

#include "export/attachmentfile.h"
#include "export/exportheader.h"

namespace quorlin {

namespace {

// Every field is quoted, empty ones too, so spreadsheets never guess at a value's type.
void appendField(QString &row, const QString &value, bool first = false)
{
    if (!first)
        row += QLatin1Char(',');
    row += QLatin1Char('"');
    if (value.contains(QLatin1Char('"')))
        row += QString(value).replace(QLatin1Char('"'), QStringLiteral("\"\""));
    else
        row += value;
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
        appendField(csv, message.sender ? nameWithHandle(chat.contacts, *message.sender) : QString());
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
