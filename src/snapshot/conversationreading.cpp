#include "snapshot/conversationreading.h"

#include "snapshot/snapshotsession.h"
#include "snapshot/snapshotsessions.h"
#include "support/preferences.h"

namespace quorlin {

namespace {

ReadConversation readThrough(SnapshotSession &snapshot, const ChatSummary &summary)
{
    Chat chat = snapshot.readConversation(summary, preferences::showContactNames() ? ContactNames::on
                                                                                   : ContactNames::off);
    return ReadConversation{std::move(chat), snapshot.manifest()};
}

} // namespace

ReadConversation readConversation(const ChatSummary &summary, const BackupInfo &backup)
{
    // Opened in the one place that will also take an unlocked key.
    return readThrough(*SnapshotSession::open(backup), summary);
}

ConversationReader sessionReader(std::shared_ptr<SnapshotSessions> sessions)
{
    return [sessions = std::move(sessions)](const ChatSummary &summary, const BackupInfo &backup) {
        return readThrough(*sessions->open(backup), summary);
    };
}

} // namespace quorlin
