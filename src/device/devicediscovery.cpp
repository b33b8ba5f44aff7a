#include "device/devicediscovery.h"

#include "device/deviceproblem.h"
#include "device/mobiledeviceerror.h"
#include "device/toolrunner.h"

namespace quorlin {

QCoro::Task<QList<DeviceInfo>> DeviceDiscovery::listDevices()
{
    QString output;
    bool nothingPluggedIn = false;
    try {
        const QStringList arguments{QStringLiteral("-l")};
        output = co_await m_runner.run(QStringLiteral("idevice_id"), arguments);
    } catch (const MobileDeviceError &error) {
        if (error.kind() != MobileDeviceError::Kind::commandFailed)
            throw;
        // udev starts usbmuxd when an iPhone is plugged in and stops it when it is unplugged: a
        // missing socket means that nothing is plugged in.
        switch (muxServiceState()) {
        case MuxServiceState::missing:
            nothingPluggedIn = true;
            break;
        case MuxServiceState::refusing:
            throw DeviceProblem::serviceBroken();
        default:
            throw;
        }
    }
    QList<DeviceInfo> devices;
    if (nothingPluggedIn)
        co_return devices;
    // Identifiers are taken as printed, spaces included; only empty pieces are skipped.
    for (const QString &udid : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        devices.append(co_await readDeviceInfo(udid));
    co_return devices;
}

QCoro::Task<DeviceInfo> DeviceDiscovery::readDeviceInfo(QString udid)
{
    const auto value = [this, udid](QString key) -> QCoro::Task<QString> {
        const QStringList arguments{QStringLiteral("-u"), udid, QStringLiteral("-k"), key};
        const QString text = co_await m_runner.run(QStringLiteral("ideviceinfo"), arguments);
        co_return text.trimmed();
    };
    DeviceInfo device;
    device.udid = udid;
    device.deviceName = co_await value(QStringLiteral("DeviceName"));
    device.productType = co_await value(QStringLiteral("ProductType"));
    device.iosVersion = co_await value(QStringLiteral("ProductVersion"));
    try {
        const QStringList arguments{QStringLiteral("-u"), udid, QStringLiteral("validate")};
        co_await m_runner.run(QStringLiteral("idevicepair"), arguments);
        device.isPaired = true;
    } catch (const std::exception &) {
        // Any failure of the trust check, a missing tool included, means not paired.
        device.isPaired = false;
    }
    co_return device;
}

QCoro::Task<> DeviceDiscovery::pairDevice(QString udid)
{
    try {
        const QStringList arguments{QStringLiteral("-u"), udid, QStringLiteral("pair")};
        co_await m_runner.run(QStringLiteral("idevicepair"), arguments);
    } catch (const MobileDeviceError &error) {
        if (error.kind() == MobileDeviceError::Kind::commandFailed)
            throw MobileDeviceError::pairingFailed(error.standardError());
        throw;
    }
}

} // namespace quorlin
