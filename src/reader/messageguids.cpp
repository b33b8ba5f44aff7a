#include "reader/messageguids.h"

namespace quorlin {

void MessageGuids::reserve(qsizetype messages)
{
    // Guids are 36 characters nearly always.
    m_bytes.reserve(messages * 36);
    m_spans.reserve(size_t(messages));
}

void MessageGuids::append(QByteArrayView guid)
{
    m_spans.emplace_back(m_bytes.size(), guid.size());
    m_bytes.append(guid);
}

QByteArray MessageGuids::at(qsizetype index) const
{
    const auto &[offset, length] = m_spans.at(size_t(index));
    return QByteArray::fromRawData(m_bytes.constData() + offset, length);
}

QByteArrayView reactionTargetGuid(QByteArrayView value)
{
    const qsizetype colon = value.indexOf(':');
    if (colon < 0)
        return value;
    QByteArrayView rest = value.sliced(colon + 1);
    const qsizetype slash = rest.indexOf('/');
    if (slash >= 0)
        rest = rest.sliced(slash + 1);
    return rest;
}

} // namespace quorlin
