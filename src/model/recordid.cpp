#include "model/recordid.h"

#include <QRandomGenerator>

#include <array>

namespace quorlin {

QUuid newRecordId()
{
    // Each thread has its own generator, seeded from the system's: the shared one takes a lock
    // for every identifier.
    thread_local QRandomGenerator64 generator = [] {
        std::array<quint32, 8> seed;
        QRandomGenerator::system()->fillRange(seed.data(), seed.size());
        return QRandomGenerator64(seed.data(), qsizetype(seed.size()));
    }();
    std::array<quint64, 2> words{generator.generate64(), generator.generate64()};
    std::array<uchar, 16> bytes;
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t b = 0; b < 8; ++b)
            bytes[i * 8 + b] = uchar(words[i] >> (8 * b));
    }
    bytes[6] = uchar((bytes[6] & 0x0F) | 0x40); // version 4: random
    bytes[8] = uchar((bytes[8] & 0x3F) | 0x80); // the variant of RFC 4122
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), bytes.size()));
}

} // namespace quorlin
