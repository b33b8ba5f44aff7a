#include "reader/assemblechat.h"

namespace quorlin {

Chat makeChat(const ChatSummary &summary, const BackupInfo &backup, QList<Message> messages)
{
    Chat chat;
    chat.guid = summary.guid;
    chat.title = summary.title();
    chat.chatIdentifier = summary.chatIdentifier;
    chat.displayName = summary.displayName;
    chat.roomName = summary.roomName;
    chat.serviceName = summary.serviceName;
    chat.participants = summary.participants;
    chat.lastMessageDate = summary.lastMessageDate;
    chat.messageCount = int(messages.size());
    chat.items = std::move(messages);
    chat.createdAt = QDateTime::currentDateTimeUtc();
    chat.hideTimestamps = false;
    chat.style = ChatStyle{};
    if (!backup.deviceName.isEmpty())
        chat.deviceName = backup.deviceName;
    return chat;
}

} // namespace quorlin
