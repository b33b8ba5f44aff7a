#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHashFunctions>

#include <cstring>

namespace quorlin {

// Bytes from the database (a guid, a handle) as a hash key. Qt 6.4 hashes a byte string shorter
// than 16 bytes about ten times slower than a longer one, and phone numbers are that short, as
// are the guids of some databases: those are hashed as two seeded integers instead.
struct ByteKey {
    QByteArray bytes;

    // A key that refers to the view's bytes without copying them, for a lookup.
    [[nodiscard]] static ByteKey viewing(QByteArrayView view)
    {
        return {QByteArray::fromRawData(view.data(), view.size())};
    }

    friend bool operator==(const ByteKey &, const ByteKey &) = default;
    friend size_t qHash(const ByteKey &key, size_t seed) noexcept
    {
        const qsizetype size = key.bytes.size();
        if (size >= 16)
            return qHashBits(key.bytes.constData(), size_t(size), seed);
        quint64 words[2] = {0, 0};
        if (size > 0)
            std::memcpy(words, key.bytes.constData(), size_t(size));
        return qHashMulti(seed, words[0], words[1], size);
    }
};

} // namespace quorlin
