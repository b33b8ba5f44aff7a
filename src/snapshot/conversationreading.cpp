#include "snapshot/conversationreading.h"

#include "snapshot/snapshotsession.h"
#include "support/preferences.h"

namespace quorlin {

ReadConversation readConversation(const ChatSummary &summary, const BackupInfo &backup)
{
    // Every load opens the snapshot in the one place that will also take an unlocked key.
    const std::shared_ptr<SnapshotSession> snapshot = SnapshotSession::open(backup);
    Chat chat = snapshot->readConversation(summary, preferences::showContactNames() ? ContactNames::on
                                                                                    : ContactNames::off);
    return ReadConversation{std::move(chat), snapshot->manifest()};
}

} // namespace quorlin
