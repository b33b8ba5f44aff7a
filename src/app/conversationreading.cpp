#include "app/conversationreading.h"

#include "backup/backupmanifestservice.h"
#include "reader/assemblechat.h"
#include "reader/smsreaderservice.h"

namespace quorlin {

ReadConversation readConversation(const ChatSummary &summary, const BackupInfo &backup)
{
    auto manifest = std::make_shared<BackupManifestService>(backup.location);
    manifest->openManifest(std::nullopt);
    QList<Message> messages;
    {
        const SMSReaderService reader(manifest->smsDatabaseURL());
        messages = reader.fetchMessages(summary.chatIds, SMSReaderService::LoadOptions{});
    }
    return ReadConversation{makeChat(summary, backup, std::move(messages)), std::move(manifest)};
}

} // namespace quorlin
