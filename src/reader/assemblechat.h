#pragma once

#include "model/backupinfo.h"
#include "model/chat.h"
#include "reader/chatsummary.h"
#include "reader/contactnaming.h"

namespace quorlin {

// Loads one conversation of a backup as a Chat: opens the backup's manifest and a private copy
// of its sms.db, reads the messages of every merged chat and copies their attachments into the
// extraction folder; with names on, the handles it shows are named from the address book. Throws
// the error of any step; no partial Chat is produced.
[[nodiscard]] Chat assembleChat(const ChatSummary &summary, const BackupInfo &backup,
                                ContactNames names = ContactNames::off);

// The Chat of loaded messages: the summary's names and participants, the backup's device name, the
// default style and a new identifier.
[[nodiscard]] Chat makeChat(const ChatSummary &summary, const BackupInfo &backup, QList<Message> messages);

} // namespace quorlin
