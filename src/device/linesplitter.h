#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace quorlin {

// Cuts a stream of chunks into lines at line feeds only (a carriage return stays in its line).
// Bytes that are not UTF-8 become U+FFFD; a line is never dropped. The unterminated rest waits
// for the next chunk, and `finish` delivers it when the stream ends.
class LineSplitter {
public:
    using LineHandler = std::function<void(const QString &line)>;

    void feed(QByteArrayView chunk, const LineHandler &handler);
    // Delivers the last line when the stream ended without a line feed.
    void finish(const LineHandler &handler);
    [[nodiscard]] qsizetype pendingBytes() const { return m_buffer.size(); }

private:
    QByteArray m_buffer;
};

} // namespace quorlin
