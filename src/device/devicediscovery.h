#pragma once

#include "model/deviceinfo.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace quorlin {

class ToolRunner;

// Which iPhones are connected over USB, what they are called, whether they trust this computer,
// and asking one to trust it. Every operation awaits the tools in sequence.
class DeviceDiscovery {
public:
    explicit DeviceDiscovery(ToolRunner &runner) : m_runner(runner) {}

    // The connected devices in the order idevice_id printed them. An empty list, not an error,
    // when the phone service's socket is missing: no iPhone is plugged in. Fails with
    // DeviceProblem when the service is there but broken.
    QCoro::Task<QList<DeviceInfo>> listDevices();
    QCoro::Task<DeviceInfo> readDeviceInfo(QString udid);
    // Fails with pairingFailed carrying the tool's error output.
    QCoro::Task<> pairDevice(QString udid);

private:
    ToolRunner &m_runner;
};

} // namespace quorlin
