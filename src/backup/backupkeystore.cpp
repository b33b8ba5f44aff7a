/*
 * Guards the map from snapshot to class keys with one mutex that every method holds for its whole
 * body. Keys are shared pointers, so a caller that already took keys keeps them after forget or
 * clear.
 */
#include "backup/backupkeystore.h"

#include "support/nondumpable.h"

namespace quorlin {

void BackupKeyStore::store(const QString &canonicalSnapshot, std::shared_ptr<const BackupClassKeys> keys)
{
    // Runs on every store, before the lock and the insert.
    keepSecretsOutOfDumps();
    const QMutexLocker lock(&m_mutex);
    m_keys.insert(canonicalSnapshot, std::move(keys));
}

std::shared_ptr<const BackupClassKeys> BackupKeyStore::find(const QString &canonicalSnapshot) const
{
    const QMutexLocker lock(&m_mutex);
    // An unknown snapshot gives an empty pointer; unlock treats that as having no stored keys.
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
