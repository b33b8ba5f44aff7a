#include "backup/backupkeystore.h"

#include "support/nondumpable.h"

namespace quorlin {

BackupKeyStore &BackupKeyStore::instance()
{
    static BackupKeyStore store;
    return store;
}

void BackupKeyStore::store(const QString &canonicalSnapshot, BackupClassKeys keys)
{
    keepSecretsOutOfDumps();
    auto shared = std::make_shared<const BackupClassKeys>(std::move(keys));
    const QMutexLocker lock(&m_mutex);
    m_keys.insert(canonicalSnapshot, std::move(shared));
}

std::shared_ptr<const BackupClassKeys> BackupKeyStore::find(const QString &canonicalSnapshot) const
{
    const QMutexLocker lock(&m_mutex);
    return m_keys.value(canonicalSnapshot);
}

void BackupKeyStore::forget(const QString &canonicalSnapshot)
{
    const QMutexLocker lock(&m_mutex);
    m_keys.remove(canonicalSnapshot);
}

void BackupKeyStore::clear()
{
    const QMutexLocker lock(&m_mutex);
    m_keys.clear();
}

} // namespace quorlin
