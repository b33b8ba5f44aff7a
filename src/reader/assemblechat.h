#pragma once

#include "model/backupinfo.h"
#include "model/chat.h"
#include "reader/chatsummary.h"

namespace quorlin {

// The Chat of loaded messages: the summary's names and participants, the backup's device name, the
// default style and a new identifier.
[[nodiscard]] Chat makeChat(const ChatSummary &summary, const BackupInfo &backup, QList<Message> messages);

} // namespace quorlin
