#include "support/desktopnotifier.h"

#include "support/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace quorlin {

DesktopNotifier::DesktopNotifier(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus))
{
}

void DesktopNotifier::notify(const QString &title, const QString &body)
{
    if (!m_bus.isConnected()) {
        qCDebug(lcBackup).noquote().nospace()
            << QStringLiteral("No session bus for the notification: ") + title;
        emit delivered(0);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    // Application name, id to replace, icon, summary, body, actions, hints, timeout (-1: the server's).
    call << QStringLiteral("Quorlin") << uint(0) << QStringLiteral("quorlin") << title << body
         << QStringList() << QVariantMap() << int(-1);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, title](QDBusPendingCallWatcher *done) {
        done->deleteLater();
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError()) {
            qCDebug(lcBackup).noquote().nospace()
                << QStringLiteral("Notification \"%1\" not shown: %2").arg(title, reply.error().message());
            emit delivered(0);
            return;
        }
        emit delivered(reply.value());
    });
}

} // namespace quorlin
