#pragma once

#include <QByteArray>
#include <QtEndian>

#include <cstdint>

namespace quorlin::testing {

// A keybag's big-endian 32-bit number.
inline QByteArray keybagNumber(uint32_t value)
{
    char bytes[4];
    qToBigEndian<uint32_t>(value, bytes);
    return QByteArray(bytes, 4);
}

// One keybag record: a four-letter tag, the value's length, then the value.
inline QByteArray keybagRecord(const char *tag, const QByteArray &value)
{
    return QByteArray(tag, 4) + keybagNumber(uint32_t(value.size())) + value;
}

} // namespace quorlin::testing
