#include "chatjson.h"

#include "output.h"

#include <QJsonArray>

namespace quorlin::cli {

QJsonObject reactionToJson(const Reaction &reaction)
{
    return QJsonObject{
        {QStringLiteral("sender"), reaction.sender},
        {QStringLiteral("type"), caseName(reaction.type)},
        {QStringLiteral("date"), jsonDate(reaction.date)},
    };
}

QJsonObject attachmentToJson(const Attachment &attachment)
{
    QJsonObject object{
        // Scripts read "fileURL", and "/dev/null" for an attachment that was not copied out.
        {QStringLiteral("fileURL"),
         attachment.filePath.isEmpty() ? QStringLiteral("/dev/null") : attachment.filePath},
        {QStringLiteral("backupRelativePath"), attachment.backupRelativePath},
        {QStringLiteral("mimeType"), attachment.mimeType},
        {QStringLiteral("originalFilename"), attachment.originalFilename},
        {QStringLiteral("totalBytes"), attachment.totalBytes},
        {QStringLiteral("kind"), toStoredValue(attachment.kind)},
        {QStringLiteral("linkURL"), jsonText(attachment.linkURL)},
    };
    if (attachment.genmojiDescription)
        object.insert(QStringLiteral("genmojiDescription"), *attachment.genmojiDescription);
    return object;
}

namespace {

QJsonValue contactName(const ContactsByHandle &contacts, const std::optional<QString> &handle)
{
    if (!handle)
        return QJsonValue::Null;
    const auto contact = contacts.constFind(*handle);
    return contact == contacts.cend() ? QJsonValue(QJsonValue::Null) : QJsonValue(contact->displayName);
}

// Voters by handle, as reactions' senders are, and by name when names are asked for.
void insertVoters(QJsonObject &object, const QStringList &voters, const ContactsByHandle *contacts)
{
    object.insert(QStringLiteral("votes"), voters.size());
    object.insert(QStringLiteral("voters"), QJsonArray::fromStringList(voters));
    if (contacts) {
        QJsonArray names;
        for (const QString &voter : voters)
            names.append(nameForHandle(*contacts, voter));
        object.insert(QStringLiteral("voterNames"), names);
    }
}

QJsonObject pollToJson(const Poll &poll, const ContactsByHandle *contacts)
{
    QJsonArray options;
    for (const Poll::Option &option : poll.options) {
        QJsonObject entry{{QStringLiteral("text"), option.text}};
        insertVoters(entry, option.voters, contacts);
        options.append(entry);
    }
    QJsonObject other;
    insertVoters(other, poll.otherVoters, contacts);
    return QJsonObject{
        {QStringLiteral("question"),
         poll.question.trimmed().isEmpty() ? QJsonValue() : QJsonValue(poll.question)},
        {QStringLiteral("options"), options},
        {QStringLiteral("otherVotes"), other},
    };
}

} // namespace

QJsonObject messageToJson(const Message &message, const ContactsByHandle *contacts)
{
    QJsonArray attachments;
    for (const Attachment &attachment : message.attachments)
        attachments.append(attachmentToJson(attachment));
    QJsonArray reactions;
    for (const Reaction &reaction : message.reactions)
        reactions.append(reactionToJson(reaction));
    QJsonValue editHistory = QJsonValue::Null;
    if (!message.editHistory.isEmpty()) {
        QJsonArray versions;
        for (const EditedVersion &version : message.editHistory)
            versions.append(QJsonObject{{QStringLiteral("date"), jsonDate(version.date)},
                                        {QStringLiteral("text"), version.text}});
        editHistory = versions;
    }
    QJsonObject object{
        {QStringLiteral("date"), jsonText(message.date)},
        {QStringLiteral("time"), jsonText(message.time)},
        {QStringLiteral("direction"), toStoredValue(message.direction)},
        {QStringLiteral("message"), message.message},
        {QStringLiteral("sender"), jsonText(message.sender)},
        {QStringLiteral("serviceType"), toStoredValue(message.serviceType)},
        {QStringLiteral("rawDate"), jsonDate(message.rawDate)},
        {QStringLiteral("isNotDelivered"), message.isNotDelivered},
        {QStringLiteral("balloonBundleId"), jsonText(message.balloonBundleId)},
        {QStringLiteral("attachments"), attachments},
        {QStringLiteral("reactions"), reactions},
        {QStringLiteral("replyToSender"), jsonText(message.replyToSender)},
        {QStringLiteral("replyToText"), jsonText(message.replyToText)},
        {QStringLiteral("isEdited"), message.isEdited},
        {QStringLiteral("editHistory"), editHistory},
        {QStringLiteral("isUnsent"), message.isUnsent},
        {QStringLiteral("recentlyDeleted"), message.isRecentlyDeleted},
        {QStringLiteral("deletedDate"), jsonDate(message.deletedDate)},
        {QStringLiteral("kind"), message.kind()},
    };
    if (const QString identifier = message.unknownKindIdentifier(); !identifier.isEmpty())
        object.insert(QStringLiteral("unknownKind"), identifier);
    if (message.poll)
        object.insert(QStringLiteral("poll"), pollToJson(*message.poll, contacts));
    if (contacts)
        object.insert(QStringLiteral("senderName"), contactName(*contacts, message.sender));
    return object;
}

QJsonObject chatToJson(const Chat &chat, ContactNames names)
{
    const ContactsByHandle *contacts = names == ContactNames::on ? &chat.contacts : nullptr;
    QJsonArray items;
    for (const Message &message : chat.items)
        items.append(messageToJson(message, contacts));
    QJsonObject object{
        {QStringLiteral("guid"), chat.guid},
        {QStringLiteral("title"), chat.title},
        {QStringLiteral("chatIdentifier"), chat.chatIdentifier},
        {QStringLiteral("displayName"), jsonText(chat.displayName)},
        {QStringLiteral("roomName"), jsonText(chat.roomName)},
        {QStringLiteral("serviceName"), jsonText(chat.serviceName)},
        {QStringLiteral("participants"), QJsonArray::fromStringList(chat.participants)},
        {QStringLiteral("lastMessageDate"), jsonDate(chat.lastMessageDate)},
        {QStringLiteral("messageCount"), chat.messageCount},
        {QStringLiteral("deviceName"), jsonText(chat.deviceName)},
        {QStringLiteral("items"), items},
    };
    if (contacts) {
        QJsonArray participantNames;
        for (const QString &participant : chat.participants)
            participantNames.append(contactName(*contacts, participant));
        object.insert(QStringLiteral("participantNames"), participantNames);
    }
    return object;
}

} // namespace quorlin::cli
