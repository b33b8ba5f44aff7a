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

QList<ChatSummary> loadBackupSummaries(SnapshotSessions &sessions, const BackupInfo &backup)
{
    return sessions.open(backup)->chatSummaries(preferences::showContactNames() ? ContactNames::on
                                                                                : ContactNames::off);
}

} // namespace quorlin
