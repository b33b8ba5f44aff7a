#include "export/transcriptwriter.h"

#include "export/attachmentfile.h"
#include "export/exportheader.h"

namespace quorlin {

namespace {

void appendSpeakerTag(QString &text, const ContactsByHandle &contacts, const Message &message)
{
    switch (message.direction) {
    case Message::Direction::out:
        text += QLatin1String("[Me]");
        return;
    case Message::Direction::system:
        text += QLatin1String("[System]");
        return;
    case Message::Direction::in:
        break;
    }
    if (!message.sender) {
        text += QLatin1String("[Them]");
        return;
    }
    text += QLatin1Char('[');
    text += nameForHandle(contacts, *message.sender);
    text += QLatin1Char(']');
}

// Pieces are appended one by one: a transcript holds every message of a conversation, and joined
// pieces would each make a string of their own first.
void appendEntry(QString &text, const ContactsByHandle &contacts, const Message &message)
{
    appendSpeakerTag(text, contacts, message);
    if (message.date) {
        text += QLatin1Char(' ');
        text += *message.date;
    }
    if (message.time) {
        text += QLatin1Char(' ');
        text += *message.time;
    }
    text += QLatin1String(": ");
    text += message.exportBody();
    if (message.isEdited && !message.isUnsent)
        text += QLatin1String(" (edited)");
    if (message.isRecentlyDeleted)
        text += QLatin1String(" (recently deleted)");
    for (const QString &note : message.textNotes()) {
        text += QLatin1String(" (");
        text += note;
        text += QLatin1Char(')');
    }
    if (message.replyToText) {
        text += QLatin1String("\n  (replying to ");
        text += message.replyToSender ? nameForHandle(contacts, *message.replyToSender) : QStringLiteral("?");
        text += QLatin1String(": \"");
        text += *message.replyToText;
        text += QLatin1String("\")");
    }
    if (message.poll) {
        for (const QString &line : message.poll->optionLines(contacts)) {
            text += QLatin1String("\n  ");
            text += line;
        }
    }
    // A Genmoji is written in the text, as its label.
    bool listed = false;
    for (const Attachment &attachment : message.attachments) {
        if (isGenmoji(attachment))
            continue;
        text += listed ? QLatin1String(", ") : QLatin1String("\n  [Attachments: ");
        text += listedAttachmentName(attachment);
        listed = true;
    }
    if (listed)
        text += QLatin1Char(']');
    if (!message.reactions.isEmpty()) {
        text += QLatin1String("\n  [Reactions: ");
        for (qsizetype i = 0; i < message.reactions.size(); ++i) {
            const Reaction &reaction = message.reactions.at(i);
            if (i > 0)
                text += QLatin1String(", ");
            text += reaction.symbol();
            text += QLatin1Char(' ');
            text += nameForHandle(contacts, reaction.sender);
        }
        text += QLatin1Char(']');
    }
}

} // namespace

QString renderTranscript(const Chat &chat)
{
    QString text = headerLines(chat, ExportFormat::text).join(QLatin1Char('\n'));
    // Each entry is its text and some fifty characters of tag, date and time: reserved at once, the
    // transcript is not copied as it grows.
    qsizetype expected = text.size() + 43;
    for (const Message &message : chat.items)
        expected += message.message.size() + 56;
    text.reserve(expected);
    text += QLatin1Char('\n') + QString(40, QLatin1Char('-')) + QLatin1Char('\n');
    // The empty line after the rule is the separator before the first entry.
    for (const Message &message : chat.items) {
        text += QLatin1Char('\n');
        appendEntry(text, chat.contacts, message);
    }
    return text;
}

} // namespace quorlin
