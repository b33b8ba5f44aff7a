#include "app/newbackupviewmodel.h"

#include "app/displaytexts.h"

#include "app/appstate.h"
#include "app/backgroundwork.h"
#include "app/durationtext.h"
#include "app/recordvalues.h"
#include "device/backupoutput.h"
#include "device/backupprogress.h"
#include "device/mobiledeviceerror.h"
#include "device/mobiledeviceservice.h"

#include <QCoroTimer>

#include <cmath>

namespace quorlin {

NewBackupViewModel::NewBackupViewModel(AppState &appState, MobileDeviceService &deviceService,
                                       QObject *parent)
    : QObject(parent), m_appState(&appState), m_deviceService(deviceService),
      m_clock([] { return QDateTime::currentDateTimeUtc(); })
{
    m_elapsedTicker.setInterval(1000);
    connect(&m_elapsedTicker, &QTimer::timeout, this, &NewBackupViewModel::elapsedTextChanged);
    if (BackupProgress *progress = m_deviceService.progress())
        connect(progress, &BackupProgress::percentChanged, this, &NewBackupViewModel::elapsedTextChanged);
}

NewBackupViewModel::~NewBackupViewModel() = default;

BackupProgress *NewBackupViewModel::progress() const
{
    return m_deviceService.progress();
}

// ---- Sheet lifecycle and polling -------------------------------------------------------------

void NewBackupViewModel::startScanning()
{
    startScanningTask();
}

QCoro::Task<> NewBackupViewModel::startScanningTask()
{
    if (m_phase == Phase::Completed || m_phase == Phase::Failed) {
        setPhase(Phase::Scanning);
        setSelectedUDID(std::nullopt);
        setStartTime(std::nullopt);
    }
    // A polling loop of an earlier showing ends when it next wakes.
    FlowGuard<NewBackupViewModel> guard(this, &NewBackupViewModel::m_pollFlow);
    if (!m_appState)
        co_return;
    co_await m_appState->refreshDevices();
    if (!guard || !m_appState)
        co_return;
    reconcileDevices(m_appState->devices());
    pollDevices();
}

void NewBackupViewModel::stopScanning()
{
    m_pollFlow.advance();
}

QCoro::Task<> NewBackupViewModel::pollDevices()
{
    // Continues the ticket of the startScanning call that started it.
    FlowGuard<NewBackupViewModel> guard(this);
    const quint64 ticket = m_pollFlow.value();
    const auto current = [&] { return guard && guard->m_pollFlow.value() == ticket && guard->m_appState; };
    for (;;) {
        co_await QCoro::sleepFor(m_pollInterval);
        if (!current())
            co_return;
        if (m_phase != Phase::Scanning && m_phase != Phase::Picking)
            continue;
        co_await m_appState->refreshDevices();
        if (!current())
            co_return;
        reconcileDevices(m_appState->devices());
    }
}

void NewBackupViewModel::reconcileDevices(const QList<DeviceInfo> &devices)
{
    const auto listed = [&devices](const QString &udid) {
        return std::any_of(devices.begin(), devices.end(),
                           [&udid](const DeviceInfo &d) { return d.udid == udid; });
    };
    switch (m_phase) {
    case Phase::Scanning:
        if (devices.isEmpty())
            return;
        setPhase(Phase::Picking);
        if (devices.size() == 1)
            setSelectedUDID(devices.first().udid);
        return;
    case Phase::Picking:
        if (devices.isEmpty()) {
            setPhase(Phase::Scanning);
            setSelectedUDID(std::nullopt);
        } else if (m_selectedUDID && listed(*m_selectedUDID)) {
            // The chosen device is still there.
        } else if (devices.size() == 1) {
            setSelectedUDID(devices.first().udid);
        } else {
            setSelectedUDID(std::nullopt);
        }
        return;
    default:
        return;
    }
}

// ---- The run ---------------------------------------------------------------------------------

void NewBackupViewModel::startBackup()
{
    if (!m_selectedUDID || !m_appState)
        return;
    for (const DeviceInfo &device : m_appState->devices()) {
        if (device.udid == *m_selectedUDID) {
            performBackup(device);
            return;
        }
    }
}

QCoro::Task<> NewBackupViewModel::performBackup(DeviceInfo device)
{
    FlowGuard<NewBackupViewModel> guard(this);
    if (!device.isPaired) {
        setPhase(Phase::Pairing, device);
        // The tool runs on the device thread, so the pairing screen shows while the phone asks
        // "Trust This Computer?", and "Cancel Backup" can end it.
        // Operands of co_await are named: GCC 12 destroys temporaries of a co_await expression twice.
        auto pairing = outcomeOf(m_deviceService.pairDevice(device.udid));
        auto paired = co_await pairing;
        if (!guard)
            co_return;
        if (!paired.succeeded()) {
            finishWithFailure(paired.failure, paired.error);
            co_return;
        }
        if (m_isCancelling) {
            // Cancelled while the pairing tool was finishing: do not start the run.
            finishWithFailure(std::make_exception_ptr(MobileDeviceError::backupCancelled()), QString());
            co_return;
        }
    }
    setPhase(Phase::BackingUp, device);
    setStartTime(m_clock());
    auto running = outcomeOf(m_deviceService.runBackup(device.udid));
    auto run = co_await running;
    if (!guard)
        co_return;
    if (!run.succeeded()) {
        finishWithFailure(run.failure, run.error);
        co_return;
    }
    setWindowVisible(false);
    setPhase(Phase::Scanning);
    setSelectedUDID(std::nullopt);
    setStartTime(std::nullopt);
    setIsCancelling(false);
    emit backupFinished(device);
}

void NewBackupViewModel::finishWithFailure(const std::exception_ptr &failure, const QString &description)
{
    if (isBackupCancellation(failure)) {
        setIsCancelling(false);
        resetForNextRun();
        setIsCancelling(false);
        return;
    }
    setIsCancelling(false);
    const QString text = m_deviceService.liveLog().wholeText() + QLatin1Char('\n') + description;
    setPhase(Phase::Failed, std::nullopt, std::nullopt, quorlin::failureMessage(text).value_or(description));
    setIsCancelling(false);
}

void NewBackupViewModel::requestCancel()
{
    if (m_isCancelling)
        return;
    setIsCancelling(true);
    m_deviceService.cancelBackup();
}

void NewBackupViewModel::resetForNextRun()
{
    const QList<DeviceInfo> devices = m_appState ? m_appState->devices() : QList<DeviceInfo>();
    setPhase(devices.isEmpty() ? Phase::Scanning : Phase::Picking);
    if (devices.size() == 1)
        setSelectedUDID(devices.first().udid);
    setStartTime(std::nullopt);
}

QString NewBackupViewModel::recentLogText(int count) const
{
    return m_deviceService.liveLog().recentText(std::max(count, 0));
}

QString NewBackupViewModel::elapsedText() const
{
    if (!m_startTime)
        return QString();
    const qint64 elapsed = std::max<qint64>(m_startTime->secsTo(m_clock()), 0);
    const QString elapsedPart = QStringLiteral("Elapsed ") + abbreviatedDuration(elapsed);
    const double percent = progress() ? progress()->percent() : 0;
    if (percent > 1) {
        const double remaining = std::max(100.0 * double(elapsed) / percent - double(elapsed), 0.0);
        return elapsedPart + QStringLiteral(" \u00b7 ~") +
               abbreviatedDuration(qint64(std::floor(remaining))) + QStringLiteral(" remaining");
    }
    return elapsedPart;
}

// ---- Field writes ----------------------------------------------------------------------------

void NewBackupViewModel::setPhase(Phase phase, std::optional<DeviceInfo> device,
                                  std::optional<BackupInfo> backup, QString message)
{
    // Phases are equal when their cases and payloads are.
    if (phase == m_phase && device == m_phaseDevice && backup == m_completedBackup &&
        message == m_failureMessage)
        return;
    m_phase = phase;
    m_phaseDevice = std::move(device);
    m_completedBackup = std::move(backup);
    m_failureMessage = std::move(message);
    if (m_phase == Phase::BackingUp)
        m_elapsedTicker.start();
    else
        m_elapsedTicker.stop();
    emit phaseChanged();
}

void NewBackupViewModel::setSelectedUDID(const std::optional<QString> &udid)
{
    if (udid == m_selectedUDID)
        return;
    m_selectedUDID = udid;
    emit selectedUDIDChanged();
}

void NewBackupViewModel::setSelectedUDIDText(const QString &udid)
{
    setSelectedUDID(udid.isEmpty() ? std::nullopt : std::optional<QString>(udid));
}

void NewBackupViewModel::setStartTime(const std::optional<QDateTime> &time)
{
    if (time == m_startTime)
        return;
    m_startTime = time;
    emit startTimeChanged();
    emit elapsedTextChanged();
}

void NewBackupViewModel::setWindowVisible(bool visible)
{
    if (visible == m_windowVisible)
        return;
    m_windowVisible = visible;
    emit windowVisibleChanged();
}

void NewBackupViewModel::setIsCancelling(bool cancelling)
{
    if (cancelling == m_isCancelling)
        return;
    m_isCancelling = cancelling;
    emit isCancellingChanged();
}

QVariant NewBackupViewModel::phaseDeviceValue() const
{
    return m_phaseDevice ? QVariant(toVariantMap(*m_phaseDevice)) : QVariant();
}

QVariant NewBackupViewModel::completedBackupValue() const
{
    return m_completedBackup ? QVariant(toVariantMap(*m_completedBackup)) : QVariant();
}

QString NewBackupViewModel::completedDetail() const
{
    return m_completedBackup ? completedDetailText(*m_completedBackup) : QString();
}

QString NewBackupViewModel::completedDate() const
{
    return m_completedBackup ? completedDateText(*m_completedBackup) : QString();
}

} // namespace quorlin
