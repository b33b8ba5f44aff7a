/*
 * Turns a backup password into the 32-byte key that unwraps the class keys, running one or two
 * PBKDF2 stages depending on what the keybag holds. Round counts are checked against the caps
 * before any PBKDF2 round runs. Lengths are checked against INT_MAX because OpenSSL takes int
 * lengths and counts.
 */
#include "backup/backupkeyderivation.h"

#include "backup/backupcryptoerror.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <climits>

namespace quorlin {

namespace {

constexpr int derivedKeyLength = 32;

// Accepts 1 through `limit`. For example, the second stage passes 10,000 and refuses both 0 and
// 10,000,001.
void checkRounds(uint32_t rounds, uint32_t limit, const char *stage)
{
    if (rounds == 0 || rounds > limit)
        throw BackupCryptoError(
            QStringLiteral("The backup's keybag asks for %1 rounds of its %2 key stage, where an iPhone uses "
                           "1 to %3: the keybag is damaged, or the backup was not made by an iPhone.")
                .arg(rounds)
                .arg(QLatin1String(stage))
                .arg(limit));
}

// Always produces derivedKeyLength (32) bytes. OpenSSL reports success as 1, and any other result
// is thrown.
QByteArray pbkdf2(const QByteArray &secret, const QByteArray &salt, uint32_t rounds, const EVP_MD *digest)
{
    QByteArray key(derivedKeyLength, Qt::Uninitialized);
    if (PKCS5_PBKDF2_HMAC(secret.constData(), int(secret.size()),
                          reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                          int(rounds), digest, derivedKeyLength,
                          reinterpret_cast<unsigned char *>(key.data())) != 1)
        throw BackupCryptoError(QStringLiteral("The backup key could not be derived."));
    return key;
}

} // namespace

QByteArray deriveBackupKey(const QByteArray &password, const BackupKeybag &keybag)
{
    // With both caps within int, the int(rounds) cast in pbkdf2 cannot wrap once checkRounds has
    // passed.
    static_assert(maxPasscodeRounds <= INT_MAX && maxKeyRounds <= INT_MAX);
    // The second stage is checked on every keybag, including those without a first stage.
    checkRounds(keybag.rounds, maxKeyRounds, "second");
    if (keybag.salt.size() > INT_MAX || password.size() > INT_MAX)
        throw BackupCryptoError(QStringLiteral("The backup keybag's salt is too long."));
    // Without a first stage, the password itself goes through SHA-1 PBKDF2.
    if (!keybag.passcodeSalt || !keybag.passcodeRounds)
        return pbkdf2(password, keybag.salt, keybag.rounds, EVP_sha1());
    checkRounds(*keybag.passcodeRounds, maxPasscodeRounds, "first");
    if (keybag.passcodeSalt->size() > INT_MAX)
        throw BackupCryptoError(QStringLiteral("The backup keybag's salt is too long."));
    QByteArray stageOne = pbkdf2(password, *keybag.passcodeSalt, *keybag.passcodeRounds, EVP_sha256());
    // The first stage's 32-byte output serves as the password of the second stage.
    QByteArray key = pbkdf2(stageOne, keybag.salt, keybag.rounds, EVP_sha1());
    // Wipes the intermediate key once the final key no longer needs it.
    OPENSSL_cleanse(stageOne.data(), size_t(stageOne.size()));
    return key;
}

} // namespace quorlin
