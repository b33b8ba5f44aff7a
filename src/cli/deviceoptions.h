#pragma once

#include "device/mobiledeviceservice.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <exception>
#include <memory>

namespace quorlin::cli {

// "--tools-folder <dir>": a testing aid that points the device commands at other tools.
[[nodiscard]] QCommandLineOption toolsFolderOption();

// The device service of a command: over the given tools folder, or over those of this run.
class DeviceServiceChoice {
public:
    DeviceServiceChoice(const QCommandLineParser &parser, const QCommandLineOption &toolsFolder);
    [[nodiscard]] MobileDeviceService &service() { return *m_service; }

private:
    std::unique_ptr<MobileDeviceService> m_service;
};

// Prints a device failure: what to do in plain language when the device layer can tell, then the
// tool's own text as detail; the error's own text alone otherwise.
void printDeviceFailure(const std::exception_ptr &error);

} // namespace quorlin::cli
