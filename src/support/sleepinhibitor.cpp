#include "support/sleepinhibitor.h"

#include "support/logging.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace quorlin {

SleepInhibitor::SleepInhibitor(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
}

SleepInhibitor::~SleepInhibitor() = default;

void SleepInhibitor::acquire(const QString &why)
{
    if (m_wanted)
        return;
    m_wanted = true;
    const quint64 request = ++m_request;
    if (!m_bus.isConnected()) {
        qCDebug(lcBackup).noquote().nospace()
            << QStringLiteral("No system bus; the computer may sleep during the backup.");
        emit answered();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Quorlin") << why << QStringLiteral("block");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this, [this, request](QDBusPendingCallWatcher *done) {
            done->deleteLater();
            const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *done;
            if (reply.isError()) {
                qCDebug(lcBackup).noquote().nospace()
                    << QStringLiteral("The computer may sleep during the backup: ") + reply.error().message();
                emit answered();
                return;
            }
            // Released, or asked again, while logind answered: this lock closes as the reply goes.
            if (request == m_request && m_wanted) {
                m_lock = reply.value();
                emit heldChanged(true);
            }
            emit answered();
        });
}

void SleepInhibitor::release()
{
    m_wanted = false;
    ++m_request;
    if (!m_lock.isValid())
        return;
    // The lock lives as long as any copy of the descriptor; this is the only one.
    m_lock = QDBusUnixFileDescriptor();
    emit heldChanged(false);
}

} // namespace quorlin
