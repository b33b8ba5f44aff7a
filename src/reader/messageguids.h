#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <utility>
#include <vector>

namespace quorlin {

// The guids of the messages of one load, in message order, kept as one block of UTF-8 bytes:
// a long conversation then costs no allocation per message for what only reactions and replies
// look up. Compared as the bytes the database holds.
class MessageGuids {
public:
    void reserve(qsizetype messages);
    void append(QByteArrayView guid); // an empty guid for a message without one
    [[nodiscard]] qsizetype size() const { return qsizetype(m_spans.size()); }
    // A key that refers to the block without copying: valid while this object is unchanged.
    [[nodiscard]] QByteArray at(qsizetype index) const;

private:
    QByteArray m_bytes;
    std::vector<std::pair<qsizetype, qsizetype>> m_spans; // offset and length in m_bytes
};

// "p:0/GUID" and "bp:GUID" both name the message GUID; a value without ":" is used as it is.
[[nodiscard]] QByteArrayView reactionTargetGuid(QByteArrayView value);

} // namespace quorlin
