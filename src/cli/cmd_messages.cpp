#include "chatjson.h"
#include "command.h"
#include "contactnamesoption.h"
#include "conversationloader.h"
#include "output.h"
#include "snapshotpassword.h"

#include "snapshot/snapshotsession.h"
#include "support/quorlinerror.h"

#include <QCommandLineParser>
#include <QJsonDocument>

namespace quorlin::cli {

namespace {

QString transcriptLine(const ContactsByHandle &contacts, const Message &message)
{
    QString who = message.sender ? nameForHandle(contacts, *message.sender) : QStringLiteral("Unknown");
    if (message.direction == Message::Direction::out)
        who = QStringLiteral("Me");
    else if (message.direction == Message::Direction::system)
        who = QStringLiteral("System");
    QString line = QStringLiteral("[%1 %2] %3: %4")
                       .arg(message.date.value_or(QStringLiteral("-")),
                            message.time.value_or(QStringLiteral("-")), who, message.exportBody());
    if (message.isEdited)
        line += QStringLiteral(" (edited)");
    if (message.isNotDelivered)
        line += QStringLiteral(" (not delivered)");
    if (message.isRecentlyDeleted)
        line += QStringLiteral(" (recently deleted)");
    if (message.replyToText)
        line += QStringLiteral("\n    replying to %1: %2")
                    .arg(message.replyToSender ? nameForHandle(contacts, *message.replyToSender)
                                               : QStringLiteral("Unknown"),
                         *message.replyToText);
    if (message.poll) {
        for (const QString &option : message.poll->optionLines(contacts))
            line += QStringLiteral("\n    ") + option;
    }
    for (const Attachment &attachment : message.attachments)
        line += QStringLiteral("\n    attachment (%1): %2 -> %3")
                    .arg(toStoredValue(attachment.kind), attachment.originalFilename,
                         attachment.filePath.isEmpty() ? QStringLiteral("/dev/null") : attachment.filePath);
    for (const Reaction &reaction : message.reactions)
        line += QStringLiteral("\n    reaction: %1 by %2")
                    .arg(caseName(reaction.type), nameForHandle(contacts, reaction.sender));
    return line;
}

int runMessages(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Loads one conversation of a snapshot, copies its attachments "
                       "into the extraction folder and prints it."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("SNAPSHOT_FOLDER"),
                                 QStringLiteral("The backup snapshot folder."));
    parser.addPositionalArgument(QStringLiteral("CHAT_ID"),
                                 QStringLiteral("The conversation's id, as 'chats' lists it (orphaned-N for "
                                                "messages outside any conversation)."));
    const QCommandLineOption jsonOption(QStringLiteral("json"), QStringLiteral("Print one JSON object."));
    parser.addOption(jsonOption);
    const QCommandLineOption passwordOption = passwordStdinOption();
    parser.addOption(passwordOption);
    if (const auto status = parseArguments(parser, arguments))
        return *status;

    const QStringList positional = parser.positionalArguments();
    if (positional.size() != 2) {
        printError(QStringLiteral(
            "Usage: quorlin-cli messages SNAPSHOT_FOLDER CHAT_ID [--json] [--password-stdin]"));
        return 2;
    }
    const std::optional<qint64> id = conversationIdArgument(positional.at(1));
    if (!id) {
        printError(QStringLiteral("The chat id must be a whole number or orphaned-N, not '%1'.")
                       .arg(positional.at(1)));
        return 2;
    }
    const qint64 chatId = *id;

    const QString folder = folderArgument(positional.at(0));
    try {
        const auto snapshot = openSnapshot(folder, parser.isSet(passwordOption));
        const Chat chat = loadConversation(*snapshot, chatId);

        if (parser.isSet(jsonOption)) {
            printOut(QString::fromUtf8(
                         QJsonDocument(chatToJson(chat, contactNames())).toJson(QJsonDocument::Indented))
                         .trimmed());
            return 0;
        }
        printOut(QStringLiteral("%1 (%2 messages)").arg(chat.title).arg(chat.messageCount));
        for (const Message &message : chat.items)
            printOut(transcriptLine(chat.contacts, message));
        return 0;
    } catch (const QuorlinError &error) {
        printError(error.description());
        return 1;
    }
}

CommandRegistration messagesRegistration(QStringLiteral("messages"),
                                         QStringLiteral("Print one conversation of a snapshot"), runMessages);

} // namespace

} // namespace quorlin::cli
