#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorlin {

// Stored files of an encrypted backup are AES-256-CBC with a zero IV under their own 32-byte key.

// Decrypts the snapshot file `path` beneath `root` (opened as openSnapshotFile opens it: no links,
// regular files only) into `destination`, mode 0600, reading in pieces so large files are never
// held whole. The plaintext is written under a temporary name and renamed into place. With `plainSize` the
// result is cut to it (the stored padding goes); without, it is kept whole. Throws BackupCryptoError for a
// wrong key size, a stored length that is not a multiple of 16, or a plain size larger than the
// stored bytes (a truncated file); FileSystemError when reading or writing fails. A partial
// destination is never left behind.
void decryptBackupFile(const QByteArray &key, const QString &root, const QString &path,
                       const QString &destination, std::optional<qint64> plainSize);

// The same on bytes in memory.
[[nodiscard]] QByteArray decryptBackupBytes(const QByteArray &key, const QByteArray &stored,
                                            std::optional<qint64> plainSize);

// Encrypts as the phone does: with `pad`, PKCS#7 padding (files); without, `plain` must be a
// multiple of 16 bytes (Manifest.db). Throws BackupCryptoError on a wrong size.
[[nodiscard]] QByteArray encryptBackupBytes(const QByteArray &key, const QByteArray &plain, bool pad);

} // namespace quorlin
