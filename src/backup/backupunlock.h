#pragma once

#include "backup/backupclasskeys.h"
#include "backup/backupkeybag.h"
#include "backup/backupkeyderivation.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace quorlin {

class BackupKeyStore;

// Turning a password into a snapshot's keys, in the steps that opening an encrypted snapshot
// takes: read the keybag, derive the backup key (the slow step), unwrap the class keys and keep
// them in BackupKeyStore.

// The key derivation: deriveBackupKey, or a stand-in a test controls.
using KeyDerivation = std::function<QByteArray(const QByteArray &password, const BackupKeybag &keybag)>;

// Stops the waits for derivations started with it. Copies share one state. Once cancelled it stays
// so: a derivation started with it later completes at once, with nothing.
class DerivationCancel {
public:
    DerivationCancel();
    // Ends the waits now. The derivations themselves run to their end on the thread pool (PBKDF2
    // cannot stop part-way); their keys are then wiped, never handed out.
    void cancel() const;
    [[nodiscard]] bool isCancelled() const;

    struct State;

private:
    friend QCoro::Task<std::optional<QByteArray>>
        deriveBackupKeyInBackground(QByteArray, BackupKeybag, DerivationCancel, KeyDerivation);
    std::shared_ptr<State> m_state;
};

// The backup key, derived on the thread pool; nothing once `cancel` is cancelled, at once, however
// long the derivation still runs. Throws what the derivation throws (BackupCryptoError).
[[nodiscard]] QCoro::Task<std::optional<QByteArray>>
deriveBackupKeyInBackground(QByteArray password, BackupKeybag keybag, DerivationCancel cancel,
                            KeyDerivation derive = deriveBackupKey);

// The parsed keybag of an encrypted snapshot's Manifest.plist. Throws
// BackupManifestError::encryptionNotYetSupported when there is none or it does not parse.
[[nodiscard]] BackupKeybag readSnapshotKeybag(const QString &manifestPlistPath);

// Unwraps the class keys with the derived `backupKey` (wiped here) and keeps them for the snapshot
// in `store`, when there is one. Throws BackupManifestError::wrongPassword when none unwraps.
std::shared_ptr<const BackupClassKeys> keepSnapshotKeys(const QString &canonicalSnapshot,
                                                        const BackupKeybag &keybag, QByteArray &backupKey,
                                                        BackupKeyStore *store);

// Unlocks an encrypted snapshot with its password without blocking the caller's thread: the keybag
// is read and the key derived on the thread pool, and the class keys are kept in `store`, which
// must outlive the task. False, with nothing kept, when `cancel` is cancelled before the keys are
// kept. Throws BackupManifestError (wrongPassword, encryptionNotYetSupported).
[[nodiscard]] QCoro::Task<bool> unlockSnapshotKeys(QString snapshotFolder, QString password,
                                                   BackupKeyStore &store, DerivationCancel cancel,
                                                   KeyDerivation derive = deriveBackupKey);

} // namespace quorlin
