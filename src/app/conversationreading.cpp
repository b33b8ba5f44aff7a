#include "app/conversationreading.h"

#include "app/snapshotaccess.h"
#include "backup/backupmanifestservice.h"
#include "reader/assemblechat.h"
#include "reader/smsreaderservice.h"

namespace quorlin {

ReadConversation readConversation(const ChatSummary &summary, const BackupInfo &backup)
{
    // Every load opens the snapshot in the one place that will also take an unlocked key.
    std::shared_ptr<BackupManifestService> manifest = openSnapshotManifest(backup);
    QList<Message> messages;
    {
        const SMSReaderService reader(manifest->smsDatabaseURL());
        messages = reader.fetchMessages(summary.chatIds, SMSReaderService::LoadOptions{});
    }
    return ReadConversation{makeChat(summary, backup, std::move(messages)), std::move(manifest)};
}

} // namespace quorlin
