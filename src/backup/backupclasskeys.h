#pragma once

#include "backup/backupkeybag.h"

#include <QByteArray>

#include <cstdint>
#include <map>
#include <optional>

namespace quorlin {

// The unlocked class keys of one encrypted backup. Keys are wiped from memory when dropped.
class BackupClassKeys {
public:
    BackupClassKeys() = default;
    ~BackupClassKeys();
    BackupClassKeys(const BackupClassKeys &) = default;
    BackupClassKeys &operator=(const BackupClassKeys &) = default;

    // Unwraps every class key whose WRAP has the passcode bit (2) with `backupKey`. A class whose key
    // does not unwrap is left out; nothing when none unwraps, which means a wrong password.
    [[nodiscard]] static std::optional<BackupClassKeys> unlock(const BackupKeybag &keybag,
                                                               const QByteArray &backupKey);

    // The key of a protected key in the backup's form: a 4-byte little-endian protection class and
    // the key wrapped with that class's key. Throws BackupCryptoError when the class is locked or
    // unknown, or the key does not unwrap.
    [[nodiscard]] QByteArray unwrapProtectedKey(const QByteArray &classAndWrappedKey) const;

    [[nodiscard]] bool hasClass(uint32_t protectionClass) const { return m_keys.count(protectionClass) != 0; }
    [[nodiscard]] size_t size() const { return m_keys.size(); }

private:
    std::map<uint32_t, QByteArray> m_keys;
};

// Bytes of a protected key: the class as 4 little-endian bytes, then the wrapped key.
[[nodiscard]] QByteArray protectedKeyBytes(uint32_t protectionClass, const QByteArray &wrappedKey);

} // namespace quorlin
