#pragma once

#include "model/backupinfo.h"
#include "model/deviceinfo.h"
#include "support/flowguard.h"

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>
#include <optional>

namespace quorlin {

class AppState;
class BackupProgress;
class MobileDeviceService;

// The new-backup sheet's flow: wait for an iPhone, let the user pick one, pair it when it does
// not trust this computer yet, run the backup, and end in the new snapshot selected or in a
// failure screen with a plain-language message. Lives on the main thread for the whole run.
class NewBackupViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The new-backup flow belongs to AppState")
    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    // The phase's payload: the device while pairing or backing up, the snapshot when completed,
    // the message when failed.
    Q_PROPERTY(QVariant phaseDevice READ phaseDeviceValue NOTIFY phaseChanged)
    Q_PROPERTY(QVariant completedBackup READ completedBackupValue NOTIFY phaseChanged)
    // The finished-backup screen's two lines; empty unless completed.
    Q_PROPERTY(QString completedDetail READ completedDetail NOTIFY phaseChanged)
    Q_PROPERTY(QString completedDate READ completedDate NOTIFY phaseChanged)
    Q_PROPERTY(QString failureMessage READ failureMessage NOTIFY phaseChanged)
    // Empty when no device is chosen.
    Q_PROPERTY(
        QString selectedUDID READ selectedUDIDText WRITE setSelectedUDIDText NOTIFY selectedUDIDChanged)
    Q_PROPERTY(QDateTime startTime READ startTimeValue NOTIFY startTimeChanged)
    Q_PROPERTY(bool windowVisible READ windowVisible WRITE setWindowVisible NOTIFY windowVisibleChanged)
    Q_PROPERTY(bool isCancelling READ isCancelling NOTIFY isCancellingChanged)
    // Updated every second while a backup runs.
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedTextChanged)
    Q_MOC_INCLUDE("device/backupprogress.h")
    Q_PROPERTY(quorlin::BackupProgress *progress READ progress CONSTANT)

public:
    enum class Phase { Scanning, Picking, Pairing, BackingUp, Completed, Failed };
    Q_ENUM(Phase)

    NewBackupViewModel(AppState &appState, MobileDeviceService &deviceService, QObject *parent = nullptr);
    ~NewBackupViewModel() override;

    [[nodiscard]] Phase phase() const { return m_phase; }
    [[nodiscard]] const std::optional<DeviceInfo> &phaseDevice() const { return m_phaseDevice; }
    [[nodiscard]] const std::optional<BackupInfo> &completedBackup() const { return m_completedBackup; }
    [[nodiscard]] QString failureMessage() const { return m_failureMessage; }
    [[nodiscard]] const std::optional<QString> &selectedUDID() const { return m_selectedUDID; }
    void setSelectedUDID(const std::optional<QString> &udid);
    [[nodiscard]] const std::optional<QDateTime> &startTime() const { return m_startTime; }
    [[nodiscard]] bool windowVisible() const { return m_windowVisible; }
    void setWindowVisible(bool visible);
    [[nodiscard]] bool isCancelling() const { return m_isCancelling; }
    [[nodiscard]] QString elapsedText() const;
    [[nodiscard]] BackupProgress *progress() const;

    // Moves between scanning and picking and keeps the chosen device valid.
    void reconcileDevices(const QList<DeviceInfo> &devices);
    // The steps behind the sheet's actions, awaitable for callers that need the end.
    QCoro::Task<> startScanningTask();
    QCoro::Task<> performBackup(DeviceInfo device);

    // Waits made injectable so tests need not sleep: the pause between device listings, and the
    // clock the elapsed time is measured with.
    void setPollInterval(std::chrono::milliseconds interval) { m_pollInterval = interval; }
    void setClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

public slots:
    // The sheet was shown: a finished run's screen is reset, devices refreshed, polling started.
    void startScanning();
    // The sheet was hidden: polling stops; a running backup goes on.
    void stopScanning();
    // "Start Backup": backs up the chosen device when it is still connected.
    void startBackup();
    // "Cancel Backup": asks the device service once to stop the run.
    void requestCancel();
    // Back to device choice, after a cancellation or "Try Again".
    void resetForNextRun();
    // The last `count` lines of the running backup's output.
    QString recentLogText(int count) const;

signals:
    void phaseChanged();
    void selectedUDIDChanged();
    void startTimeChanged();
    void windowVisibleChanged();
    void isCancellingChanged();
    void elapsedTextChanged();
    // A backup of the device was written: whoever lists backups shows and selects it.
    void backupFinished(const quorlin::DeviceInfo &device);

private:
    void setPhase(Phase phase, std::optional<DeviceInfo> device = std::nullopt,
                  std::optional<BackupInfo> backup = std::nullopt, QString message = QString());
    void setStartTime(const std::optional<QDateTime> &time);
    void setIsCancelling(bool cancelling);
    // Ends a pairing or a run that failed: back to device choice when cancelled, else `failed`.
    void finishWithFailure(const std::exception_ptr &failure, const QString &description);
    QCoro::Task<> pollDevices();

    [[nodiscard]] QString selectedUDIDText() const { return m_selectedUDID.value_or(QString()); }
    void setSelectedUDIDText(const QString &udid);
    [[nodiscard]] QVariant phaseDeviceValue() const;
    [[nodiscard]] QVariant completedBackupValue() const;
    [[nodiscard]] QString completedDetail() const;
    [[nodiscard]] QString completedDate() const;
    [[nodiscard]] QDateTime startTimeValue() const { return m_startTime.value_or(QDateTime()); }

    QPointer<AppState> m_appState;
    MobileDeviceService &m_deviceService;

    Phase m_phase = Phase::Scanning;
    std::optional<DeviceInfo> m_phaseDevice;
    std::optional<BackupInfo> m_completedBackup;
    QString m_failureMessage;
    std::optional<QString> m_selectedUDID;
    std::optional<QDateTime> m_startTime;
    bool m_windowVisible = false;
    bool m_isCancelling = false;

    // Each startScanning starts a new polling generation; an older loop ends when it wakes.
    FlowGeneration m_pollFlow;
    std::chrono::milliseconds m_pollInterval{1500};
    std::function<QDateTime()> m_clock;
    QTimer m_elapsedTicker;
};

} // namespace quorlin
