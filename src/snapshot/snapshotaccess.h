#pragma once

#include "model/backupinfo.h"
#include "reader/chatsummary.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorlin {

class SnapshotSessions;

// True when the snapshot is encrypted and `sessions` holds no keys for it, so opening it needs its
// password.
[[nodiscard]] bool snapshotNeedsPassword(SnapshotSessions &sessions, const BackupInfo &backup);

// The conversation list of a snapshot, through its open session in `sessions` (opened now when
// there is none: its manifest, the private copy of sms.db), named from the address book unless the
// "showContactNames" setting is off. Blocking; throws the error of whichever step failed.
[[nodiscard]] QList<ChatSummary> loadBackupSummaries(SnapshotSessions &sessions, const BackupInfo &backup);

} // namespace quorlin
