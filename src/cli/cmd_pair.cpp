#include "command.h"
#include "deviceoptions.h"
#include "output.h"

#include "device/deviceproblem.h"
#include "device/mobiledeviceservice.h"

#include <QCommandLineParser>

#include <algorithm>
#include <exception>

namespace quorlin::cli {

QCoro::Task<int> runPair(QStringList arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Asks the connected iPhone with the given UDID (see 'quorlin-cli devices') to trust this computer. "
        "Unlock the phone, tap Trust when it asks and enter your passcode.\n"
        "Exit status: 0 when the phone trusts this computer, 1 when pairing failed, 2 after a usage error."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("UDID"), QStringLiteral("identifier of the iPhone to pair"));
    const QCommandLineOption toolsFolder = toolsFolderOption();
    parser.addOption(toolsFolder);
    if (const auto status = parseArguments(parser, arguments))
        co_return *status;
    if (parser.positionalArguments().size() != 1) {
        printError(QStringLiteral("pair needs exactly one UDID.\n\n") + parser.helpText());
        co_return 2;
    }
    const QString udid = parser.positionalArguments().first();

    DeviceServiceChoice choice(parser, toolsFolder);
    MobileDeviceService &service = choice.service();
    std::exception_ptr failure;
    try {
        auto listing = service.listDevices();
        const QList<DeviceInfo> devices = co_await listing;
        if (std::none_of(devices.begin(), devices.end(), [&](const DeviceInfo &each) { return each.udid == udid; }))
            throw DeviceProblem::deviceNotFound(udid, devices);
        printOut(QStringLiteral("Unlock your iPhone and tap Trust when it asks whether to trust this computer, "
                                "then enter your passcode."));
        auto pairing = service.pairDevice(udid);
        co_await pairing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        printDeviceFailure(failure);
        co_return 1;
    }
    printOut(QStringLiteral("Paired: the iPhone trusts this computer."));
    co_return 0;
}

static CommandRegistration pairRegistration(QStringLiteral("pair"),
                                        QStringLiteral("Ask a connected iPhone to trust this computer"), runPair);

} // namespace quorlin::cli
