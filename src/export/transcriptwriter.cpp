#include "export/transcriptwriter.h"

#include "export/attachmentfile.h"
#include "export/exportheader.h"

namespace quorlin {

namespace {

QString speakerTag(const ContactsByHandle &contacts, const Message &message)
{
    switch (message.direction) {
    case Message::Direction::out:
        return QStringLiteral("[Me]");
    case Message::Direction::system:
        return QStringLiteral("[System]");
    case Message::Direction::in:
        break;
    }
    return message.sender ? QLatin1Char('[') + nameForHandle(contacts, *message.sender) + QLatin1Char(']')
                          : QStringLiteral("[Them]");
}

void appendEntry(QString &text, const ContactsByHandle &contacts, const Message &message)
{
    text += speakerTag(contacts, message);
    if (message.date)
        text += QLatin1Char(' ') + *message.date;
    if (message.time)
        text += QLatin1Char(' ') + *message.time;
    text += QStringLiteral(": ");
    text += message.exportBody();
    if (message.isEdited && !message.isUnsent)
        text += QStringLiteral(" (edited)");
    if (message.isRecentlyDeleted)
        text += QStringLiteral(" (recently deleted)");
    QStringList notes = message.effectNotes();
    notes << message.scheduleNote();
    for (const QString &note : std::as_const(notes)) {
        if (!note.isEmpty())
            text += QStringLiteral(" (") + note + QLatin1Char(')');
    }
    if (message.replyToText) {
        text +=
            QStringLiteral("\n  (replying to ") +
            (message.replyToSender ? nameForHandle(contacts, *message.replyToSender) : QStringLiteral("?")) +
            QStringLiteral(": \"") + *message.replyToText + QStringLiteral("\")");
    }
    if (message.poll) {
        for (const QString &line : message.poll->optionLines(contacts))
            text += QStringLiteral("\n  ") + line;
    }
    // A Genmoji is written in the text, as its label.
    QStringList attachments;
    for (const Attachment &attachment : message.attachments) {
        if (!isGenmoji(attachment))
            attachments.append(listedAttachmentName(attachment));
    }
    if (!attachments.isEmpty())
        text +=
            QStringLiteral("\n  [Attachments: ") + attachments.join(QStringLiteral(", ")) + QLatin1Char(']');
    if (!message.reactions.isEmpty()) {
        text += QStringLiteral("\n  [Reactions: ");
        for (qsizetype i = 0; i < message.reactions.size(); ++i) {
            const Reaction &reaction = message.reactions.at(i);
            if (i > 0)
                text += QStringLiteral(", ");
            text += reaction.symbol() + QLatin1Char(' ') + nameForHandle(contacts, reaction.sender);
        }
        text += QLatin1Char(']');
    }
}

} // namespace

QString renderTranscript(const Chat &chat)
{
    QString text = headerLines(chat, ExportFormat::text).join(QLatin1Char('\n'));
    text.reserve(text.size() + 43 + chat.items.size() * 64);
    text += QLatin1Char('\n') + QString(40, QLatin1Char('-')) + QLatin1Char('\n');
    // The empty line after the rule is the separator before the first entry.
    for (const Message &message : chat.items) {
        text += QLatin1Char('\n');
        appendEntry(text, chat.contacts, message);
    }
    return text;
}

} // namespace quorlin
