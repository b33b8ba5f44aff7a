#include "app/backupdesktopduties.h"

#include "device/backupprogress.h"
#include "support/desktopnotifier.h"
#include "support/sleepinhibitor.h"

namespace quorlin {

BackupDesktopDuties::BackupDesktopDuties(NewBackupViewModel &flow, BackupProgress &progress,
                                         SleepInhibitor &inhibitor, DesktopNotifier &notifier,
                                         FocusProbe windowFocused, QObject *parent)
    : QObject(parent), m_flow(&flow), m_progress(progress), m_inhibitor(inhibitor), m_notifier(notifier),
      m_windowFocused(std::move(windowFocused)), m_phase(flow.phase())
{
    connect(&progress, &BackupProgress::isRunningChanged, this, &BackupDesktopDuties::runningChanged);
    connect(&flow, &NewBackupViewModel::phaseChanged, this, &BackupDesktopDuties::phaseChanged);
    connect(&flow, &NewBackupViewModel::isCancellingChanged, this, [this] {
        if (m_flow && m_flow->isCancelling())
            m_cancelRequested = true;
    });
    if (progress.isRunning())
        runningChanged();
}

void BackupDesktopDuties::runningChanged()
{
    if (m_progress.isRunning())
        m_inhibitor.acquire(QStringLiteral("Backing up an iPhone"));
    else
        m_inhibitor.release();
}

void BackupDesktopDuties::phaseChanged()
{
    if (!m_flow)
        return;
    using Phase = NewBackupViewModel::Phase;
    const Phase previous = m_phase;
    m_phase = m_flow->phase();
    if (m_phase == Phase::Pairing || m_phase == Phase::BackingUp) {
        if (previous != Phase::Pairing && previous != Phase::BackingUp)
            m_cancelRequested = false;
        if (m_flow->phaseDevice())
            m_deviceName = m_flow->phaseDevice()->deviceName;
        return;
    }
    if (previous != Phase::Pairing && previous != Phase::BackingUp)
        return;
    if (m_phase == Phase::Failed)
        announce(QStringLiteral("Backup failed"), m_flow->failureMessage());
    else if (previous == Phase::BackingUp && m_phase == Phase::Scanning && !m_cancelRequested)
        // A successful run closes the sheet and starts over at scanning; a cancelled one goes back
        // to device choice after "Cancel Backup".
        announce(QStringLiteral("Backup complete"), QStringLiteral("%1 is backed up.").arg(m_deviceName));
    m_cancelRequested = false;
}

void BackupDesktopDuties::announce(const QString &title, const QString &body)
{
    if (m_windowFocused && m_windowFocused())
        return;
    m_notifier.notify(title, body);
}

} // namespace quorlin
