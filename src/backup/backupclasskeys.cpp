#include "backup/backupclasskeys.h"

#include "backup/aeskeywrap.h"
#include "backup/backupcryptoerror.h"

#include <openssl/crypto.h>

#include <QtEndian>

namespace quorlin {

namespace {

constexpr uint32_t passcodeWrapBit = 2;
constexpr qsizetype classKeyLength = 32;

} // namespace

BackupClassKeys::~BackupClassKeys()
{
    for (auto &[protectionClass, key] : m_keys) {
        if (key.isDetached())
            OPENSSL_cleanse(key.data(), size_t(key.size()));
    }
}

std::optional<BackupClassKeys> BackupClassKeys::unlock(const BackupKeybag &keybag,
                                                       const QByteArray &backupKey)
{
    BackupClassKeys keys;
    for (const KeybagClassEntry &entry : keybag.classes) {
        if ((entry.wrap & passcodeWrapBit) == 0)
            continue;
        std::optional<QByteArray> key = aesUnwrapKey(backupKey, entry.wrappedKey);
        if (key && key->size() == classKeyLength)
            keys.m_keys[entry.protectionClass] = *key;
    }
    if (keys.m_keys.empty())
        return std::nullopt;
    return keys;
}

QByteArray BackupClassKeys::unwrapProtectedKey(const QByteArray &classAndWrappedKey) const
{
    if (classAndWrappedKey.size() < 4 + 24)
        throw BackupCryptoError(QStringLiteral("An encryption key of the backup is too short."));
    const uint32_t protectionClass = qFromLittleEndian<uint32_t>(classAndWrappedKey.constData());
    const auto found = m_keys.find(protectionClass);
    if (found == m_keys.end())
        throw BackupCryptoError(
            QStringLiteral("The key of protection class %1 could not be unlocked.").arg(protectionClass));
    const std::optional<QByteArray> key = aesUnwrapKey(found->second, classAndWrappedKey.mid(4));
    if (!key || key->size() != classKeyLength)
        throw BackupCryptoError(
            QStringLiteral("An encryption key of protection class %1 does not unwrap.").arg(protectionClass));
    return *key;
}

QByteArray protectedKeyBytes(uint32_t protectionClass, const QByteArray &wrappedKey)
{
    char bytes[4];
    qToLittleEndian<uint32_t>(protectionClass, bytes);
    return QByteArray(bytes, 4) + wrappedKey;
}

} // namespace quorlin
