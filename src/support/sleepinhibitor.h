#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QString>

namespace quorlin {

// Keeps the computer awake while a long job runs: a "sleep" inhibitor lock of systemd-logind,
// taken over D-Bus and held as the file descriptor logind hands back. Closing that descriptor
// lets the computer sleep again. Without a system bus or logind it logs and holds nothing: a
// backup still runs, it just does not keep the computer awake.
class SleepInhibitor : public QObject {
    Q_OBJECT
public:
    explicit SleepInhibitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);
    ~SleepInhibitor() override;

    // Asks logind for the lock; the reply arrives later. Asking again while held does nothing.
    void acquire(const QString &why);
    // Lets go of the lock, or of the one still being asked for.
    void release();
    [[nodiscard]] bool isHeld() const { return m_lock.isValid(); }

signals:
    void heldChanged(bool held);
    // A request has been answered, with a lock or without one.
    void answered();

private:
    QDBusConnection m_bus;
    QDBusUnixFileDescriptor m_lock;
    // Counts requests, so that a reply to a request released meanwhile is let go at once.
    quint64 m_request = 0;
    bool m_wanted = false;
};

} // namespace quorlin
