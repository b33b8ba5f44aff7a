#include "snapshot/snapshotaccess.h"

#include "backup/backupkeystore.h"
#include "backup/smsdatabasecache.h"
#include "reader/contactnaming.h"
#include "reader/smsreaderservice.h"
#include "support/preferences.h"

namespace quorlin {

std::unique_ptr<BackupManifestService> openSnapshotManifest(const BackupInfo &backup,
                                                            const std::optional<QString> &password)
{
    auto manifest = std::make_unique<BackupManifestService>(backup.location);
    manifest->openManifest(password);
    return manifest;
}

bool snapshotNeedsPassword(const BackupInfo &backup)
{
    return backup.isEncrypted && !BackupKeyStore::instance().find(canonicalSnapshotPath(backup.location));
}

QList<ChatSummary> loadBackupSummaries(const BackupInfo &backup, const std::optional<QString> &password)
{
    const auto manifest = openSnapshotManifest(backup, password);
    const SMSReaderService reader(manifest->smsDatabasePath());
    QList<ChatSummary> summaries = reader.fetchChatSummaries();
    if (preferences::showContactNames())
        ContactNaming::load(*manifest, reader).name(summaries);
    return summaries;
}

} // namespace quorlin
