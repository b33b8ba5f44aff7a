#pragma once

#include "model/chat.h"

#include <optional>

namespace quorlin {
class SnapshotSession;
}

namespace quorlin::cli {

// Loads the conversation whose summary id is chatId from an open snapshot, with its attachments
// copied into the extraction folder. Throws the loader's errors, or a QuorlinError naming the id
// when the snapshot has no such conversation.
[[nodiscard]] Chat loadConversation(SnapshotSession &snapshot, qint64 chatId);

// The summary id named on the command line: a conversation id as `chats` lists it, or
// "orphaned-<handle>" for the messages outside any conversation. Nothing for any other text.
[[nodiscard]] std::optional<qint64> conversationIdArgument(const QString &argument);

} // namespace quorlin::cli
