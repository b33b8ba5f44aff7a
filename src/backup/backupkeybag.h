#pragma once

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace quorlin {

// One protection class of a keybag: its number, how its key is wrapped, and the wrapped key.
struct KeybagClassEntry {
    uint32_t protectionClass = 0;
    uint32_t wrap = 0;
    std::optional<uint32_t> keyType;
    QByteArray wrappedKey; // WPKY
};

// The keybag of an encrypted backup (Manifest.plist's "BackupKeyBag"): a run of records, each a
// 4-byte tag, a 4-byte big-endian length and the value. The header comes first; every "UUID" after
// the header's own starts one class entry.
struct BackupKeybag {
    // The stage-one salt and round count (iOS 10.2 and later); absent on older backups.
    std::optional<QByteArray> passcodeSalt; // DPSL
    std::optional<uint32_t> passcodeRounds; // DPIC
    QByteArray salt;                        // SALT
    uint32_t rounds = 0;                    // ITER
    std::vector<KeybagClassEntry> classes;

    // Throws BackupCryptoError for a record that runs past the end, a missing or malformed SALT or
    // ITER, half of the stage-one pair, or a class entry without CLAS or WPKY.
    static BackupKeybag parse(const QByteArray &bytes);
};

// Serialises a keybag in the same record form: the header (with the stage-one pair when both are
// set), then each class entry under a UUID. Used to build encrypted snapshots.
[[nodiscard]] QByteArray serialiseKeybag(const BackupKeybag &keybag);

} // namespace quorlin
