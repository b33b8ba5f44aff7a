#include "snapshot/conversationreading.h"

#include "snapshot/snapshotaccess.h"
#include "backup/backupmanifestservice.h"
#include "reader/assemblechat.h"
#include "reader/contactnaming.h"
#include "reader/smsreaderservice.h"
#include "support/preferences.h"

namespace quorlin {

ReadConversation readConversation(const ChatSummary &summary, const BackupInfo &backup)
{
    // Every load opens the snapshot in the one place that will also take an unlocked key.
    std::shared_ptr<BackupManifestService> manifest = openSnapshotManifest(backup);
    QList<Message> messages;
    ContactNaming naming;
    {
        const SMSReaderService reader(manifest->smsDatabasePath());
        messages = reader.fetchMessages(summary.chatIds, SMSReaderService::LoadOptions{});
        if (preferences::showContactNames())
            naming = ContactNaming::load(*manifest, reader);
    }
    Chat chat = makeChat(summary, backup, std::move(messages));
    naming.name(chat);
    return ReadConversation{std::move(chat), std::move(manifest)};
}

} // namespace quorlin
