#include "device/linesplitter.h"

#include <QStringList>

namespace quorlin {

void LineSplitter::feed(QByteArrayView chunk, const LineHandler &handler)
{
    if (chunk.isEmpty())
        return;
    m_buffer.append(chunk);
    // The complete lines leave the buffer before the handler runs, so that a handler that throws
    // can never see a line twice.
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n', start)) {
        lines.append(QString::fromUtf8(QByteArrayView(m_buffer).sliced(start, end - start)));
        start = end + 1;
    }
    m_buffer.remove(0, start);
    for (const QString &line : lines)
        handler(line);
}

void LineSplitter::finish(const LineHandler &handler)
{
    if (m_buffer.isEmpty())
        return;
    const QString line = QString::fromUtf8(m_buffer);
    m_buffer.clear();
    handler(line);
}

} // namespace quorlin
