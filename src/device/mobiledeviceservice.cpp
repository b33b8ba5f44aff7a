#include "device/mobiledeviceservice.h"

#include "device/backupjob.h"
#include "support/flowguard.h"

#include <QCoreApplication>
#include <QDir>

namespace quorlin {

QString MobileDeviceService::toolsFolderOfThisRun()
{
    return qEnvironmentVariableIsEmpty("QUORLIN_DEVICE_TOOLS") ? defaultToolsFolder()
                                                               : qEnvironmentVariable("QUORLIN_DEVICE_TOOLS");
}

QString MobileDeviceService::defaultToolsFolder()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() +
                           QStringLiteral("/../share/quorlin/libimobiledevice"));
}

MobileDeviceService::MobileDeviceService(QString toolsFolder, QObject *parent)
    : QObject(parent), m_runner(std::move(toolsFolder))
{
}

MobileDeviceService::~MobileDeviceService() = default;

QCoro::Task<QString> MobileDeviceService::runTool(QString name, QStringList arguments, LineHandler handler)
{
    return m_runner.run(std::move(name), std::move(arguments), std::move(handler));
}

void MobileDeviceService::cancelBackup()
{
    if (m_job && m_job->isRunning()) {
        m_job->cancel();
        return;
    }
    if (m_runner.cancelRegistered())
        m_progress.cancellationRequested();
}

QCoro::Task<QList<DeviceInfo>> MobileDeviceService::listDevices()
{
    return m_discovery.listDevices();
}

QCoro::Task<DeviceInfo> MobileDeviceService::readDeviceInfo(QString udid)
{
    return m_discovery.readDeviceInfo(std::move(udid));
}

QCoro::Task<> MobileDeviceService::pairDevice(QString udid)
{
    return m_discovery.pairDevice(std::move(udid));
}

QCoro::Task<QString> MobileDeviceService::runBackup(QString udid)
{
    auto *job = new BackupJob(m_runner, m_progress, m_liveLog, m_lineHandler, std::move(udid), this);
    job->setRetryWait(m_retryWait);
    m_job = job;
    FlowGuard<BackupJob> guard(job);
    std::exception_ptr failure;
    QString snapshotFolder;
    try {
        auto running = job->run();
        snapshotFolder = co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    if (guard)
        job->deleteLater();
    if (failure)
        std::rethrow_exception(failure);
    co_return snapshotFolder;
}

} // namespace quorlin
