#pragma once

#include "device/backupjob.h"
#include "device/backuplinehandler.h"
#include "device/backupprogress.h"
#include "device/devicediscovery.h"
#include "device/logbuffer.h"
#include "device/toolrunner.h"
#include "model/deviceinfo.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quorlin {

// Everything done with an iPhone, as thin awaitable calls onto the tool runner, device discovery
// and one BackupJob per run. The program uses one shared instance on the main thread; tests make
// their own with a folder of stand-in tools. Every task is awaited on the main thread.
class MobileDeviceService : public QObject {
    Q_OBJECT

public:
    using LineHandler = ToolRunner::LineHandler;

    // The tools this run uses: those of QUORLIN_DEVICE_TOOLS when set, else defaultToolsFolder().
    [[nodiscard]] static QString toolsFolderOfThisRun();
    // "libimobiledevice" in the resources folder beside the executable's folder.
    [[nodiscard]] static QString defaultToolsFolder();

    explicit MobileDeviceService(QString toolsFolder, QObject *parent = nullptr);
    ~MobileDeviceService() override;

    [[nodiscard]] const QString &toolsFolder() const { return m_runner.toolsFolder(); }
    [[nodiscard]] BackupProgress *progress() { return &m_progress; }
    [[nodiscard]] LogBuffer &liveLog() { return m_liveLog; }
    [[nodiscard]] ToolRunner &runner() { return m_runner; }

    // Tool runner.
    [[nodiscard]] QString locateTool(const QString &name) const { return m_runner.locateTool(name); }
    QCoro::Task<QString> runTool(QString name, QStringList arguments, LineHandler handler = {});
    // Ends the running backup (or, with no backup running, the registered tool run).
    void cancelBackup();
    [[nodiscard]] bool wasCancelled() const { return m_runner.wasCancelled(); }
    [[nodiscard]] bool hasRegisteredProcess() const { return m_runner.hasRegisteredProcess(); }

    // Device discovery and pairing.
    QCoro::Task<QList<DeviceInfo>> listDevices();
    QCoro::Task<DeviceInfo> readDeviceInfo(QString udid);
    QCoro::Task<> pairDevice(QString udid);

    // Backup output interpretation, the backup tool's line handler.
    void handleBackupLine(const QString &line) { m_lineHandler.handleBackupLine(line); }

    // Backup run: completes with the new snapshot folder.
    QCoro::Task<QString> runBackup(QString udid);
    // The running job, if any.
    [[nodiscard]] BackupJob *currentJob() const { return m_job.data(); }

    // Waits made injectable so tests need not sleep.
    void setRetryWait(std::chrono::milliseconds wait) { m_retryWait = wait; }
    void setKillDelay(std::chrono::milliseconds delay) { m_runner.setKillDelay(delay); }

private:
    ToolRunner m_runner;
    DeviceDiscovery m_discovery{m_runner};
    BackupProgress m_progress;
    LogBuffer m_liveLog;
    BackupLineHandler m_lineHandler{m_progress, m_liveLog};
    QPointer<BackupJob> m_job;
    std::chrono::milliseconds m_retryWait{5000};
};

} // namespace quorlin
