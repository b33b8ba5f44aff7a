/*
 * Wraps an Updater for QML. It copies the updater's can-check flag into its own property through
 * queued calls, and it forwards the automatic-check flag and its change signal directly.
 */
#include "app/updaterservice.h"

#include "app/handedinstance.h"

#include "support/preferences.h"

#include <QJSEngine>

namespace quorlin {

UpdaterService *UpdaterService::create(QQmlEngine *, QJSEngine *)
{
    return HandedInstance<UpdaterService>::forQml();
}

UpdaterService::UpdaterService(QUrl feedUrl, QObject *parent)
    : QObject(parent), m_controller(std::move(feedUrl))
{
    connect(&m_controller, &Updater::canCheckForUpdatesChanged, this, &UpdaterService::mirrorCanCheck,
            Qt::QueuedConnection);
    connect(&m_controller, &Updater::automaticallyChecksForUpdatesChanged, this,
            &UpdaterService::automaticallyChecksForUpdatesChanged);
    // The stored preference is applied before start(), so start() runs its automatic check only
    // when the user left it enabled.
    m_controller.setAutomaticallyChecksForUpdates(preferences::checkForUpdatesAutomatically());
    m_controller.start();
    // The initial value is delivered on the main queue too, like every later change.
    QMetaObject::invokeMethod(this, &UpdaterService::mirrorCanCheck, Qt::QueuedConnection);
}

void UpdaterService::mirrorCanCheck()
{
    // A queued call can arrive after the flag has flipped back; emitting only on a real difference
    // keeps QML from seeing a change that is not one.
    if (m_canCheckForUpdates == m_controller.canCheckForUpdates())
        return;
    m_canCheckForUpdates = m_controller.canCheckForUpdates();
    emit canCheckForUpdatesChanged();
}

void UpdaterService::setAutomaticallyChecksForUpdates(bool enabled)
{
    m_controller.setAutomaticallyChecksForUpdates(enabled);
}

void UpdaterService::checkForUpdates()
{
    m_controller.checkForUpdates();
}

} // namespace quorlin
