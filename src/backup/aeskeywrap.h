#pragma once

#include <QByteArray>

#include <optional>

namespace quorlin {

// AES key wrap (RFC 3394) with a 32-byte key-encryption key. Unwrapping gives nothing when the
// integrity check fails (a wrong key or damaged bytes) or the sizes are not those of a wrapped
// key: the wrapped form is 8 bytes longer than the key, a multiple of 8 and at least 24 bytes.
[[nodiscard]] std::optional<QByteArray> aesUnwrapKey(const QByteArray &kek, const QByteArray &wrapped);
// The wrapped form of `key` (16 bytes or more, a multiple of 8); empty on a wrong size.
[[nodiscard]] QByteArray aesWrapKey(const QByteArray &kek, const QByteArray &key);

} // namespace quorlin
