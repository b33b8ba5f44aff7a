/*
 * Builds the keys of an encrypted test snapshot. The constructor makes a keybag with random salts
 * and derives a backup key from the password. It then draws one random key for each protection
 * class from 1 to 11, wraps it with the backup key (or with an unrelated key for the broken
 * class), records it in m_classKeys and serialises the keybag. encryptFile and encryptManifest
 * each draw a fresh random key per blob, encrypt the bytes with it, and wrap that key with a class
 * key from m_classKeys, so readers of the keybag can unwrap it.
 */
#include "sample/snapshotencryption.h"

#include "backup/aeskeywrap.h"
#include "backup/backupclasskeys.h"
#include "backup/backupfilecipher.h"
#include "backup/backupkeybag.h"
#include "backup/backupkeyderivation.h"
#include "backup/mbfilerecord.h"
#include "support/quorlinerror.h"

#include <openssl/rand.h>

namespace quorlin::sample {

namespace {

// The wrap value written into every class entry of the keybag.
constexpr uint32_t passcodeWrap = 2;

} // namespace

QByteArray randomBytes(qsizetype count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    // RAND_bytes returns 1 on success; any other result throws rather than handing back
    // uninitialised bytes as key material.
    if (RAND_bytes(reinterpret_cast<unsigned char *>(bytes.data()), int(count)) != 1)
        throw FileSystemError(QStringLiteral("No random bytes for the snapshot's keys."));
    return bytes;
}

SnapshotEncryption::SnapshotEncryption(EncryptionSettings settings) : m_settings(std::move(settings))
{
    BackupKeybag keybag;
    keybag.salt = randomBytes(20);
    keybag.rounds = m_settings.keyRounds;
    // Only snapshots from iOS 10.2 on get the first-stage salt and rounds; older ones leave those
    // fields as BackupKeybag default-constructs them.
    if (!m_settings.beforeIos10_2) {
        keybag.passcodeSalt = randomBytes(20);
        keybag.passcodeRounds = m_settings.passcodeRounds;
    }
    const QByteArray backupKey = deriveBackupKey(m_settings.password.toUtf8(), keybag);
    // A key unrelated to the password, used only to wrap the broken class, so unwrapping that
    // entry with the derived backup key fails.
    const QByteArray otherKey = randomBytes(32);
    for (uint32_t protectionClass = 1; protectionClass <= 11; ++protectionClass) {
        const QByteArray classKey = randomBytes(32);
        m_classKeys[protectionClass] = classKey;
        // brokenClass is optional, and comparing an empty optional with a class number is false,
        // so without it no class is broken.
        const bool broken = m_settings.brokenClass == protectionClass;
        keybag.classes.push_back(KeybagClassEntry{protectionClass, passcodeWrap, 0,
                                                  aesWrapKey(broken ? otherKey : backupKey, classKey)});
    }
    m_keybag = serialiseKeybag(keybag);
}

QByteArray SnapshotEncryption::protectedKey(uint32_t protectionClass, const QByteArray &key) const
{
    const auto found = m_classKeys.find(protectionClass);
    // A class outside 1 to 11 gets a throwaway random key that is kept nowhere, so the wrapped key
    // it produces can never be unwrapped.
    const QByteArray classKey = found == m_classKeys.end() ? randomBytes(32) : found->second;
    return protectedKeyBytes(protectionClass, aesWrapKey(classKey, key));
}

SnapshotEncryption::EncryptedFile SnapshotEncryption::encryptFile(const QString &relativePath,
                                                                  const QByteArray &plain) const
{
    // A path listed in fileClasses uses its own class, possibly -1; any other path uses
    // defaultFileClass, which is 3 unless changed.
    const int chosen = m_settings.fileClasses.value(relativePath, int(m_settings.defaultFileClass));
    const QByteArray fileKey = randomBytes(32);
    EncryptedFile file;
    file.stored = encryptBackupBytes(fileKey, plain, true);
    // An archive without the key: the same object with an empty key is refused just the same.
    const QByteArray key = chosen < 0 ? QByteArray() : protectedKey(uint32_t(chosen), fileKey);
    file.archive = mbFileArchive(key, plain.size(), relativePath);
    return file;
}

SnapshotEncryption::EncryptedManifest
SnapshotEncryption::encryptManifest(const QByteArray &plainDatabase) const
{
    // The manifest gets its own random key, wrapped under manifestClass (4 by default) to form the
    // ManifestKey.
    const QByteArray key = randomBytes(32);
    return {encryptBackupBytes(key, plainDatabase, false), protectedKey(m_settings.manifestClass, key)};
}

} // namespace quorlin::sample
