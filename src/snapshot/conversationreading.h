#pragma once

#include "model/backupinfo.h"
#include "model/chat.h"
#include "reader/chatsummary.h"

#include <functional>
#include <memory>

namespace quorlin {

class BackupManifestService;
class SnapshotSessions;

// A conversation as read from a snapshot, before its attachments are copied out: every
// attachment still has no file path. The open manifest stays with it for the
// extraction that follows.
struct ReadConversation {
    Chat chat;
    std::shared_ptr<BackupManifestService> manifest;
};

// Reads one conversation's messages from a snapshot. Throws the error of any step.
using ConversationReader = std::function<ReadConversation(const ChatSummary &, const BackupInfo &)>;

// Opens the snapshot's manifest, takes the private copy of its sms.db and reads the messages of
// every merged chat, without date limits and without copying attachments. Its handles are named
// from the address book unless the "showContactNames" setting is off.
[[nodiscard]] ReadConversation readConversation(const ChatSummary &summary, const BackupInfo &backup);

// A reader that goes through the open sessions of `sessions`, so that the conversation list and
// each conversation after it share one opened snapshot and one read of its address book.
[[nodiscard]] ConversationReader sessionReader(std::shared_ptr<SnapshotSessions> sessions);

} // namespace quorlin
