#pragma once

#include "model/chat.h"

namespace quorlin {
class SnapshotSession;
}

namespace quorlin::cli {

// Loads the conversation whose summary id is chatId from an open snapshot, with its attachments
// copied into the extraction folder. Throws the loader's errors, or a QuorlinError naming the id
// when the snapshot has no such conversation.
[[nodiscard]] Chat loadConversation(SnapshotSession &snapshot, qint64 chatId);

} // namespace quorlin::cli
