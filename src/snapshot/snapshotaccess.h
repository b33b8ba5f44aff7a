#pragma once

#include "model/backupinfo.h"
#include "reader/chatsummary.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorlin {

// True when the snapshot is encrypted and was not unlocked in this run, so opening it needs its
// password.
[[nodiscard]] bool snapshotNeedsPassword(const BackupInfo &backup);

// The conversation list of a snapshot: opens its manifest, copies out sms.db and reads the
// summaries, named from the address book unless the "showContactNames" setting is off. Blocking;
// throws the error of whichever step failed. Everything opened is released before it returns or
// throws.
[[nodiscard]] QList<ChatSummary> loadBackupSummaries(const BackupInfo &backup,
                                                     const std::optional<QString> &password = std::nullopt);

} // namespace quorlin
