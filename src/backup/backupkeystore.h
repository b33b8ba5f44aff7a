#pragma once

#include "backup/backupclasskeys.h"

#include <QHash>
#include <QMutex>
#include <QString>

#include <memory>

namespace quorlin {

// The class keys of the encrypted snapshots its owner unlocked, one entry per canonical snapshot
// folder, kept in memory only. The slow key derivation then runs once per snapshot; later opens of
// the same snapshot without a password take the keys from here. Once keys are unlocked, the process
// is non-dumpable (no core dump, no same-user reading of its memory). Thread-safe.
class BackupKeyStore {
public:
    BackupKeyStore() = default;
    BackupKeyStore(const BackupKeyStore &) = delete;
    BackupKeyStore &operator=(const BackupKeyStore &) = delete;

    void store(const QString &canonicalSnapshot, std::shared_ptr<const BackupClassKeys> keys);
    [[nodiscard]] std::shared_ptr<const BackupClassKeys> find(const QString &canonicalSnapshot) const;
    void forget(const QString &canonicalSnapshot);
    void clear();

private:
    mutable QMutex m_mutex;
    QHash<QString, std::shared_ptr<const BackupClassKeys>> m_keys;
};

} // namespace quorlin
