/*
 * Helpers over SnapshotSessions: whether an encrypted snapshot still needs its password, and
 * opening or reusing a snapshot's session to read its conversation list.
 */
#include "snapshot/snapshotaccess.h"

#include "backup/backupkeystore.h"
#include "backup/smsdatabasecache.h"
#include "snapshot/snapshotsession.h"
#include "snapshot/snapshotsessions.h"
#include "support/preferences.h"

namespace quorlin {

bool snapshotNeedsPassword(SnapshotSessions &sessions, const BackupInfo &backup)
{
    return backup.isEncrypted && !sessions.keys().find(canonicalSnapshotPath(backup.location));
}

SnapshotListing loadBackupSummaries(SnapshotSessions &sessions, const BackupInfo &backup)
{
    SnapshotListing listing;
    listing.names = preferences::showContactNames() ? ContactNames::on : ContactNames::off;
    // Reuses this folder's session while it is current, else opens the snapshot afresh.
    listing.session = sessions.open(backup);
    listing.summaries = listing.session->chatSummaries(listing.names);
    return listing;
}

} // namespace quorlin
