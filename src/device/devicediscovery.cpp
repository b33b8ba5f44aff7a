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
        auto listing = m_runner.run(QStringLiteral("idevice_id"), arguments);
        output = co_await listing;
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
    const QStringList udids = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &udid : udids) {
        auto reading = readDeviceInfo(udid);
        devices.append(co_await reading);
    }
    co_return devices;
}

QCoro::Task<DeviceInfo> DeviceDiscovery::readDeviceInfo(QString udid)
{
    DeviceInfo device;
    device.udid = udid;
    QString *const fields[] = {&device.deviceName, &device.productType, &device.iosVersion};
    const QStringList keys{QStringLiteral("DeviceName"), QStringLiteral("ProductType"), QStringLiteral("ProductVersion")};
    for (qsizetype index = 0; index < keys.size(); ++index) {
        const QStringList arguments{QStringLiteral("-u"), udid, QStringLiteral("-k"), keys[index]};
        auto reading = m_runner.run(QStringLiteral("ideviceinfo"), arguments);
        *fields[index] = (co_await reading).trimmed();
    }
    try {
        const QStringList arguments{QStringLiteral("-u"), udid, QStringLiteral("validate")};
        auto validation = m_runner.run(QStringLiteral("idevicepair"), arguments);
        co_await validation;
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
        auto pairing = m_runner.run(QStringLiteral("idevicepair"), arguments);
        co_await pairing;
    } catch (const MobileDeviceError &error) {
        if (error.kind() == MobileDeviceError::Kind::commandFailed)
            throw MobileDeviceError::pairingFailed(error.standardError());
        throw;
    }
}

} // namespace quorlin
