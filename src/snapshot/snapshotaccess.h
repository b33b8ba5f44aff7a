#pragma once

#include "model/backupinfo.h"
#include "reader/chatsummary.h"
#include "reader/contactnaming.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace quorlin {

class SnapshotSession;
class SnapshotSessions;

// An opened snapshot's conversation list, with the session it was read through and how its
// people were named, for the searches that follow it.
struct SnapshotListing {
    std::shared_ptr<SnapshotSession> session;
    QList<ChatSummary> summaries;
    ContactNames names = ContactNames::on;
};

// True when the snapshot is encrypted and `sessions` holds no keys for it, so opening it needs its
// password.
[[nodiscard]] bool snapshotNeedsPassword(SnapshotSessions &sessions, const BackupInfo &backup);

// The conversation list of a snapshot, through its open session in `sessions` (opened now when
// there is none: its manifest, the private copy of sms.db), named from the address book unless the
// "showContactNames" setting is off. Blocking; throws the error of whichever step failed.
[[nodiscard]] SnapshotListing loadBackupSummaries(SnapshotSessions &sessions, const BackupInfo &backup);

} // namespace quorlin
