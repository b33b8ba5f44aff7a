#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace quorlin {

// What an encrypted backup records about one stored file in its Files.file column: a keyed
// archive of an MBFile whose "EncryptionKey" is a protected key (class and wrapped key) and whose
// "Size" is the plain length.
struct MBFileRecord {
    QByteArray encryptionKey;
    qint64 size = 0;

    // Nothing when the bytes are not a keyed archive of such an object, or the key or a
    // non-negative size is missing.
    [[nodiscard]] static std::optional<MBFileRecord> parse(const QByteArray &archive);
};

// A keyed archive of an MBFile with these values, as the phone writes it (no "EncryptionKey" when
// the key is empty); used to build encrypted snapshots.
[[nodiscard]] QByteArray mbFileArchive(const QByteArray &encryptionKey, qint64 size,
                                       const QString &relativePath);

} // namespace quorlin
