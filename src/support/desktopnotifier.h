#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace quorlin {

// Desktop notifications through org.freedesktop.Notifications on the session bus. Sending never
// waits for the notification server; without one the text goes to the log and nothing else
// happens.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit DesktopNotifier(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    void notify(const QString &title, const QString &body);

signals:
    // The server's answer to one notification: its id, or 0 when none was shown.
    void delivered(uint id);

private:
    QDBusConnection m_bus;
};

} // namespace quorlin
