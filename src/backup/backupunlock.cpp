/*
 * Turns a password into a snapshot's class keys without blocking the caller's thread: the keybag
 * is read and the snapshot path made canonical in the background, then the backup key is derived
 * on the thread pool. Each derivation's result goes through a PendingDerivation that either the
 * worker or a DerivationCancel settles, whichever comes first. DerivationCancel copies share one
 * State holding the cancelled flag and weak references to the derivations still waiting, so one
 * cancel ends all their waits. The password and derived key are wiped with OPENSSL_cleanse once
 * used, and keepSnapshotKeys unwraps the class keys and files them in the key store.
 */
#include "backup/backupunlock.h"

#include "backup/backupcryptoerror.h"
#include "backup/backupkeystore.h"
#include "backup/backupmanifestencryption.h"
#include "backup/backupmanifesterror.h"
#include "backup/smsdatabasecache.h"
#include "support/flowguard.h"
#include "support/nondumpable.h"

#include <QDir>
#include <QMutex>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>

#include <openssl/crypto.h>

#include <exception>
#include <vector>

namespace quorlin {

namespace {

// OPENSSL_cleanse is used because a plain memset of memory about to be released may be optimised
// away; an empty array has nothing to wipe.
void wipe(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        OPENSSL_cleanse(bytes.data(), size_t(bytes.size()));
}

struct DerivationOutcome {
    std::optional<QByteArray> key; // nothing: the wait was cancelled
    // Carries an exception thrown on the worker thread back to the awaiting coroutine, which
    // rethrows it there.
    std::exception_ptr failure;
};

// One derivation's result, given once: by the derivation when it ends, or by a cancel before that.
struct PendingDerivation {
    QMutex mutex;
    QPromise<DerivationOutcome> promise;
    bool settled = false;

    // Only the first call adds a result and finishes the promise, which resumes the co_await on
    // its future; a later call returns false, telling the caller its outcome was dropped.
    bool settle(DerivationOutcome outcome)
    {
        const QMutexLocker lock(&mutex);
        if (settled)
            return false;
        settled = true;
        promise.addResult(std::move(outcome));
        promise.finish();
        return true;
    }
};

} // namespace

struct DerivationCancel::State {
    QMutex mutex;
    bool cancelled = false;
    // Weak references let a derivation's state be freed once its coroutine and worker drop it;
    // cancel skips entries that have expired.
    std::vector<std::weak_ptr<PendingDerivation>> pending;
};

DerivationCancel::DerivationCancel() : m_state(std::make_shared<State>())
{
}

void DerivationCancel::cancel() const
{
    // The list is taken out under the lock and settled after it is released, so each derivation's
    // own mutex is never taken while the shared state is locked.
    std::vector<std::weak_ptr<PendingDerivation>> waiting;
    {
        const QMutexLocker lock(&m_state->mutex);
        m_state->cancelled = true;
        waiting.swap(m_state->pending);
    }
    for (const std::weak_ptr<PendingDerivation> &entry : waiting) {
        if (const std::shared_ptr<PendingDerivation> pending = entry.lock())
            pending->settle(DerivationOutcome{});
    }
}

bool DerivationCancel::isCancelled() const
{
    const QMutexLocker lock(&m_state->mutex);
    return m_state->cancelled;
}

QCoro::Task<std::optional<QByteArray>> deriveBackupKeyInBackground(QByteArray password, BackupKeybag keybag,
                                                                   DerivationCancel cancel,
                                                                   KeyDerivation derive)
{
    auto pending = std::make_shared<PendingDerivation>();
    // Started before the worker exists, so a cancel can settle it at any time after it is
    // registered.
    pending->promise.start();
    QFuture<DerivationOutcome> future = pending->promise.future();
    {
        // Checking the flag and registering under the same lock that cancel() uses means either
        // cancel sees this derivation in the list or this sees the flag; none slips between.
        const QMutexLocker lock(&cancel.m_state->mutex);
        if (cancel.m_state->cancelled) {
            wipe(password);
            co_return std::nullopt;
        }
        cancel.m_state->pending.push_back(pending);
    }
    (void)QtConcurrent::run([pending, password = std::move(password), keybag = std::move(keybag),
                             derive = std::move(derive)]() mutable {
        DerivationOutcome outcome;
        try {
            outcome.key = derive(password, keybag);
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        // Reached whether derive returned or threw, so the password copy is always cleared.
        wipe(password);
        QByteArray key = outcome.key.value_or(QByteArray());
        if (!pending->settle(std::move(outcome)))
            wipe(key); // cancelled meanwhile: nobody takes this key
    });
    // A cancel settles with an empty outcome, so this resumes with no key and no failure and
    // returns nothing.
    DerivationOutcome outcome = co_await future;
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    co_return outcome.key;
}

BackupKeybag readSnapshotKeybag(const QString &manifestPlistPath)
{
    const std::optional<BackupEncryptionMaterial> material = readBackupEncryptionMaterial(manifestPlistPath);
    // A missing keybag and one that does not parse both become encryptionNotYetSupported, so
    // callers handle one error type.
    if (!material)
        throw BackupManifestError::encryptionNotYetSupported(QStringLiteral("Manifest.plist has no keybag."));
    try {
        return BackupKeybag::parse(material->keybag);
    } catch (const BackupCryptoError &error) {
        throw BackupManifestError::encryptionNotYetSupported(error.description());
    }
}

std::shared_ptr<const BackupClassKeys> keepSnapshotKeys(const QString &canonicalSnapshot,
                                                        const BackupKeybag &keybag, QByteArray &backupKey,
                                                        BackupKeyStore *store)
{
    std::optional<BackupClassKeys> keys = BackupClassKeys::unlock(keybag, backupKey);
    // Wiped before the result is checked, so the key is cleared on the wrong-password path too.
    wipe(backupKey);
    if (!keys)
        throw BackupManifestError::wrongPassword();
    auto kept = std::make_shared<const BackupClassKeys>(std::move(*keys));
    if (store)
        store->store(canonicalSnapshot, kept);
    return kept;
}

QCoro::Task<bool> unlockSnapshotKeys(QString snapshotFolder, QString password, BackupKeyStore &store,
                                     DerivationCancel cancel, KeyDerivation derive)
{
    // Cleaning first makes "a/snap/" and "a/snap" read the same Manifest.plist and resolve to the
    // same canonical path, under which the keys are stored.
    const QString folder = QDir::cleanPath(snapshotFolder);
    auto reading = inBackground([folder] {
        return std::make_pair(readSnapshotKeybag(folder + QStringLiteral("/Manifest.plist")),
                              canonicalSnapshotPath(folder));
    });
    const auto [keybag, canonical] = co_await reading;
    keepSecretsOutOfDumps();
    auto deriving = deriveBackupKeyInBackground(password.toUtf8(), keybag, cancel, std::move(derive));
    std::optional<QByteArray> key;
    try {
        key = co_await deriving;
    } catch (const BackupCryptoError &error) {
        throw BackupManifestError::encryptionNotYetSupported(error.description());
    }
    if (!key)
        co_return false;
    // A cancel can come after the worker settled with a key but before this coroutine resumed;
    // checking again keeps nothing once cancelled.
    if (cancel.isCancelled()) {
        wipe(*key);
        co_return false;
    }
    (void)keepSnapshotKeys(canonical, keybag, *key, &store);
    co_return true;
}

} // namespace quorlin
