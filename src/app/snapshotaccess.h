#pragma once

#include "backup/backupmanifestservice.h"
#include "model/backupinfo.h"
#include "reader/chatsummary.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorlin {

// The one way into a snapshot: every conversation-list load, conversation load and export opens
// the snapshot's manifest here. Encrypted snapshots will need the key the user unlocked earlier;
// keeping the open in one place lets that key be supplied here without touching the flows.
// Blocking: call it off the main thread. Throws BackupManifestError.
[[nodiscard]] std::unique_ptr<BackupManifestService>
openSnapshotManifest(const BackupInfo &backup, const std::optional<QString> &password = std::nullopt);

// The conversation list of a snapshot: opens its manifest, copies out sms.db and reads the
// summaries, named from the address book unless the "showContactNames" setting is off. Blocking; throws the error of whichever step failed. Everything opened is released
// before it returns or throws.
[[nodiscard]] QList<ChatSummary> loadBackupSummaries(const BackupInfo &backup,
                                                     const std::optional<QString> &password = std::nullopt);

} // namespace quorlin
