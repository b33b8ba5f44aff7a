#pragma once

#include "app/newbackupviewmodel.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace quorlin {

class BackupProgress;
class DesktopNotifier;
class SleepInhibitor;

// What the desktop does around a long backup: the computer stays awake while one runs, and a
// finished or failed run is announced by a notification when the window is not in front.
class BackupDesktopDuties : public QObject {
    Q_OBJECT

public:
    using FocusProbe = std::function<bool()>;

    BackupDesktopDuties(NewBackupViewModel &flow, BackupProgress &progress, SleepInhibitor &inhibitor,
                        DesktopNotifier &notifier, FocusProbe windowFocused, QObject *parent = nullptr);

private:
    void runningChanged();
    void phaseChanged();
    void announce(const QString &title, const QString &body);

    QPointer<NewBackupViewModel> m_flow;
    BackupProgress &m_progress;
    SleepInhibitor &m_inhibitor;
    DesktopNotifier &m_notifier;
    FocusProbe m_windowFocused;

    NewBackupViewModel::Phase m_phase;
    QString m_deviceName;
    // The person pressed "Cancel Backup" during this run: its end is not news.
    bool m_cancelRequested = false;
};

} // namespace quorlin
