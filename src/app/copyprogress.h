#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorlin {

// How far the copies of the shown conversation's attachments out of the backup have come.
class CopyProgress : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The conversation view state reports its copies")

    Q_PROPERTY(bool isRunning READ isRunning NOTIFY changed)
    Q_PROPERTY(int copied READ copied NOTIFY changed)
    Q_PROPERTY(int total READ total NOTIFY changed)

public:
    using QObject::QObject;

    [[nodiscard]] bool isRunning() const { return m_running; }
    [[nodiscard]] int copied() const { return m_copied; }
    [[nodiscard]] int total() const { return m_total; }

    void start(int total);
    void add(int copied);
    void finish();
    // Nothing copied and nothing to copy, as before any conversation.
    void clear();

signals:
    void changed();

private:
    bool m_running = false;
    int m_copied = 0;
    int m_total = 0;
};

} // namespace quorlin
