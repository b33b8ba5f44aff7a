#pragma once

#include "model/attachment.h"
#include "model/chat.h"
#include "model/message.h"
#include "model/reaction.h"
#include "reader/contactnaming.h"

#include <QJsonObject>

namespace quorlin::cli {

// JSON forms of a loaded conversation with the records' own field names and stored values; dates
// are ISO 8601 UTC with milliseconds, absent optionals null. Random identifiers are left out.
// With names on, a message also has "senderName" and the chat "participantNames" (null where the
// address book names nobody); with names off the objects are as they always were.
[[nodiscard]] QJsonObject chatToJson(const Chat &chat, ContactNames names = ContactNames::off);
[[nodiscard]] QJsonObject messageToJson(const Message &message, const ContactsByHandle *contacts = nullptr);
[[nodiscard]] QJsonObject attachmentToJson(const Attachment &attachment);
[[nodiscard]] QJsonObject reactionToJson(const Reaction &reaction);

} // namespace quorlin::cli
