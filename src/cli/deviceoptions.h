#pragma once

#include "device/mobiledeviceservice.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <exception>
#include <memory>

namespace quorlin::cli {

// "--tools-folder <dir>": a testing aid that points the device commands at other tools.
[[nodiscard]] QCommandLineOption toolsFolderOption();

// The device service a command uses: its own over the given tools folder, or the shared one.
class DeviceServiceChoice {
public:
    DeviceServiceChoice(const QCommandLineParser &parser, const QCommandLineOption &toolsFolder);
    [[nodiscard]] MobileDeviceService &service() { return m_own ? *m_own : MobileDeviceService::shared(); }

private:
    std::unique_ptr<MobileDeviceService> m_own;
};

// Prints a device failure: what to do in plain language when the device layer can tell, then the
// tool's own text as detail; the error's own text alone otherwise.
void printDeviceFailure(const std::exception_ptr &error);

} // namespace quorlin::cli
