#include "snapshot/snapshotaccess.h"

#include "backup/backupkeystore.h"
#include "backup/smsdatabasecache.h"
#include "snapshot/snapshotsession.h"
#include "support/preferences.h"

namespace quorlin {

bool snapshotNeedsPassword(const BackupInfo &backup)
{
    return backup.isEncrypted && !BackupKeyStore::instance().find(canonicalSnapshotPath(backup.location));
}

QList<ChatSummary> loadBackupSummaries(const BackupInfo &backup, const std::optional<QString> &password)
{
    return SnapshotSession::open(backup, password)
        ->chatSummaries(preferences::showContactNames() ? ContactNames::on : ContactNames::off);
}

} // namespace quorlin
