/*
 * Exercises unlockSnapshotKeys against a real encrypted snapshot that SnapshotBuilder writes once
 * into a temporary home with redirected XDG folders. Each test starts with an empty
 * BackupKeyStore, and cleanup waits for the global thread pool so a background derivation cannot
 * leak into the next test. HeldDerivation blocks a derivation partway through so a test can cancel
 * while it runs. The cases check that kept keys make the process non-dumpable and open the
 * manifest without a password, that a cancelled handle ends waits and keeps nothing, and that
 * derivation errors reach the waiter as BackupManifestError.
 */
#include "backup/backupcryptoerror.h"
#include "backup/backupkeystore.h"
#include "backup/backupmanifesterror.h"
#include "backup/backupmanifestservice.h"
#include "backup/backupunlock.h"
#include "backup/decryptedfiles.h"
#include "backup/smsdatabasecache.h"
#include "common/testregistration.h"
#include "common/waitfortask.h"
#include "sample/snapshotbuilder.h"
#include "support/supportfolders.h"

#include <QDirIterator>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <memory>
#include <sys/prctl.h>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

// Includes a non-ASCII character, so the password goes through text encoding before derivation.
const QString keysPassword = QStringLiteral("keys ✓ password");

// A derivation that waits for the test before running the real one, so a test can act while it
// runs; `finished` tells whether it got to the end.
struct HeldDerivation {
    // Released once when the derivation begins, so the test can see that it is running.
    QSemaphore started;
    // Acquired by the derivation before it does any work, so it stays blocked until the test or
    // the watchdog releases it.
    QSemaphore release;
    std::atomic<bool> finished = false;

    KeyDerivation function()
    {
        // Captures this, so the HeldDerivation must outlive the task. The tests wait for the
        // thread pool before it goes out of scope.
        return [this](const QByteArray &password, const BackupKeybag &keybag) {
            started.release();
            release.acquire();
            QByteArray key = deriveBackupKey(password, keybag);
            finished = true;
            return key;
        };
    }
};

} // namespace

class TestBackupKeys : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Folder of the encrypted snapshot, written once in initTestCase and shared by every test.
    QString m_snapshot;
    BackupKeyStore m_keys;

    // Lists every file under the decrypted cache, including subfolders, so a test can prove that
    // no plaintext was written.
    QStringList plaintextFiles() const
    {
        QStringList files;
        QDirIterator it(cacheFolder() + QStringLiteral("/decrypted"), QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }

private slots:
    void initTestCase()
    {
        // The cache and data folders resolve inside the temporary home, so runs leave nothing in
        // the real user folders.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("cache"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qunsetenv("XDG_RUNTIME_DIR");
        EncryptionSettings settings;
        settings.password = keysPassword;
        // Small round counts keep every real derivation in these tests fast.
        settings.passcodeRounds = 3;
        settings.keyRounds = 2;
        SnapshotBuilder builder(m_home.filePath(QStringLiteral("locked")));
        builder.setEncryption(settings).write();
        m_snapshot = builder.folder();
    }
    void init() { m_keys.clear(); }
    void cleanup()
    {
        // Derivations may outlive their waits, so the pool must drain before decrypted files are
        // removed and the next test starts.
        QThreadPool::globalInstance()->waitForDone();
        removeDecryptedFiles();
    }

    // First: the process is still dumpable before it ever held a key.
    void keptKeysMakeTheProcessNonDumpable()
    {
        // PR_GET_DUMPABLE returns 1 while dumpable, and after a key is kept it must return 0. Qt
        // runs slots in declaration order, which is why this test comes first.
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 1);
        QVERIFY(waitForTask(unlockSnapshotKeys(m_snapshot, keysPassword, m_keys, DerivationCancel())));
        QVERIFY(m_keys.find(canonicalSnapshotPath(m_snapshot)));
        QCOMPARE(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
        // The kept keys open the snapshot without its password.
        BackupManifestService manifest(m_snapshot, &m_keys);
        // No password is given, so opening can succeed only through the key kept in m_keys.
        manifest.openManifest(std::nullopt);
        QVERIFY(manifest.isEncrypted());
    }

    void cancelEndsTheWaitAndDiscardsTheKey()
    {
        HeldDerivation derivation;
        // Only when cancelling fails to end the wait does the derivation go on by itself.
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // After 30 seconds the watchdog frees the derivation, so a broken cancel cannot hang the
        // test forever.
        connect(&watchdog, &QTimer::timeout, this, [&derivation] { derivation.release.release(); });
        watchdog.start(30000);

        DerivationCancel cancel;
        auto unlocking = unlockSnapshotKeys(m_snapshot, keysPassword, m_keys, cancel, derivation.function());
        // Waits until the derivation has started and is blocked, so the cancel lands while it is
        // running.
        QTRY_VERIFY(derivation.started.available() == 1);
        cancel.cancel();
        QVERIFY(!waitForTask(std::move(unlocking)));
        QVERIFY(!derivation.finished); // the wait ended while the derivation still ran
        // The watchdog is still running, so the wait was ended by the cancel, not by the timeout.
        QVERIFY(watchdog.isActive());

        // Lets the derivation finish late, to show that a key produced after cancelling is thrown
        // away.
        derivation.release.release();
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(derivation.finished);
        // Its key came too late: nothing is kept and nothing was decrypted.
        QVERIFY(!m_keys.find(canonicalSnapshotPath(m_snapshot)));
        QCOMPARE(plaintextFiles(), QStringList());
    }

    void waitsEndAtOnceOnceCancelled_data()
    {
        QTest::addColumn<bool>("before");
        QTest::newRow("cancelled before the start") << true;
        QTest::newRow("a second derivation on a cancelled handle") << false;
    }
    void waitsEndAtOnceOnceCancelled()
    {
        QFETCH(bool, before);
        DerivationCancel cancel;
        std::atomic<int> derived = 0;
        const KeyDerivation counting = [&derived](const QByteArray &password, const BackupKeybag &keybag) {
            ++derived;
            return deriveBackupKey(password, keybag);
        };
        // In the second case the same handle first completes a successful unlock. The keys are
        // then cleared, so the final check sees only the cancelled run.
        if (!before)
            QVERIFY(waitForTask(unlockSnapshotKeys(m_snapshot, keysPassword, m_keys, cancel, counting)));
        m_keys.clear();
        cancel.cancel();
        QVERIFY(!waitForTask(unlockSnapshotKeys(m_snapshot, keysPassword, m_keys, cancel, counting)));
        QThreadPool::globalInstance()->waitForDone();
        // The cancelled run must not call the derivation at all, so the count is just the earlier
        // successful run, if any.
        QCOMPARE(derived.load(), before ? 0 : 1);
        QVERIFY(!m_keys.find(canonicalSnapshotPath(m_snapshot)));
    }

    void derivationErrorsReachTheWaiter()
    {
        const KeyDerivation refusing = [](const QByteArray &, const BackupKeybag &) -> QByteArray {
            throw BackupCryptoError(QStringLiteral("refused"));
        };
        try {
            (void)waitForTask(
                unlockSnapshotKeys(m_snapshot, keysPassword, m_keys, DerivationCancel(), refusing));
            QFAIL("the derivation's error was lost");
        } catch (const BackupManifestError &error) {
            // A BackupCryptoError thrown by the derivation reaches the waiter as
            // encryptionNotYetSupported, and its text is kept in the description.
            QCOMPARE(error.kind(), BackupManifestError::Kind::encryptionNotYetSupported);
            QVERIFY(error.description().contains(QStringLiteral("refused")));
        }
        try {
            (void)waitForTask(
                unlockSnapshotKeys(m_snapshot, QStringLiteral("wrong"), m_keys, DerivationCancel()));
            QFAIL("a wrong password unlocked");
        } catch (const BackupManifestError &error) {
            QCOMPARE(error.kind(), BackupManifestError::Kind::wrongPassword);
        }
        // Neither the failed derivation nor the wrong password may leave a key in the store.
        QVERIFY(!m_keys.find(canonicalSnapshotPath(m_snapshot)));
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestBackupKeys)
#include "tst_backupkeys.moc"
