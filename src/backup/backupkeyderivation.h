#pragma once

#include "backup/backupkeybag.h"

#include <QByteArray>

#include <cstdint>

namespace quorlin {

// The most rounds either stage accepts. Real backups use 10,000,000 for the first stage (about two
// seconds) and 10,000 for the second; a damaged or forged keybag could ask for billions and keep
// the program busy for hours, so larger counts are refused before any round runs. The first
// stage's cap leaves twice the real count: one derivation then takes seconds, not minutes.
inline constexpr uint32_t maxPasscodeRounds = 20'000'000;
inline constexpr uint32_t maxKeyRounds = 10'000'000;

// The key that unwraps a backup's class keys: PBKDF2-HMAC-SHA256 of the password over DPSL/DPIC,
// then PBKDF2-HMAC-SHA1 of that over SALT/ITER, 32 bytes each. A keybag without the first stage
// (before iOS 10.2) runs the second on the password itself. Throws BackupCryptoError for a round
// count of zero or past the limits above.
[[nodiscard]] QByteArray deriveBackupKey(const QByteArray &password, const BackupKeybag &keybag);

} // namespace quorlin
