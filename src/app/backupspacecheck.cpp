#include "app/backupspacecheck.h"

#include "app/handedinstance.h"

#include "app/spacewarning.h"
#include "device/mobiledeviceservice.h"
#include "device/phonestorage.h"
#include "support/freespace.h"

#include <QJSEngine>

#include <utility>

namespace quorlin {

BackupSpaceCheck::BackupSpaceCheck(MobileDeviceService &service, QString backupsFolder, QObject *parent)
    : QObject(parent), m_service(&service), m_backupsFolder(std::move(backupsFolder))
{
}

BackupSpaceCheck *BackupSpaceCheck::create(QQmlEngine *, QJSEngine *)
{
    return HandedInstance<BackupSpaceCheck>::forQml();
}

void BackupSpaceCheck::check(const QString &udid)
{
    if (m_udid != udid) {
        m_udid = udid;
        emit udidChanged();
    }
    if (udid.isEmpty()) {
        m_checks.advance(); // a check still running is dropped
        setWarning({});
        emit checked();
        return;
    }
    run(udid);
}

QCoro::Task<> BackupSpaceCheck::run(QString udid)
{
    FlowGuard guard(this, &BackupSpaceCheck::m_checks);
    std::optional<qint64> used;
    try {
        used =
            phoneUsedBytes(co_await m_service->runTool(QStringLiteral("ideviceinfo"), diskUsageQuery(udid)));
    } catch (...) {
        // A phone that does not tell is measured against the usual need.
    }
    if (!guard)
        co_return;
    auto reading = inBackground([folder = m_backupsFolder] { return availableBytes(folder); });
    const std::optional<qint64> freeBytes = co_await reading;
    if (!guard)
        co_return;
    guard->setWarning(spaceWarning(freeBytes, used));
    emit guard->checked();
}

void BackupSpaceCheck::setWarning(const QString &warning)
{
    if (m_warning == warning)
        return;
    m_warning = warning;
    emit warningChanged();
}

} // namespace quorlin
