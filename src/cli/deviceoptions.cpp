#include "deviceoptions.h"
#include "output.h"

#include "device/deviceproblem.h"
#include "support/quorlinerror.h"

namespace quorlin::cli {

QCommandLineOption toolsFolderOption()
{
    return QCommandLineOption(
        QStringLiteral("tools-folder"),
        QStringLiteral("Testing aid: run the device tools (idevice_id, ideviceinfo, idevicepair, "
                       "idevicebackup2) found in <dir> instead of the bundled ones."),
        QStringLiteral("dir"));
}

DeviceServiceChoice::DeviceServiceChoice(const QCommandLineParser &parser,
                                         const QCommandLineOption &toolsFolder)
{
    m_service = std::make_unique<MobileDeviceService>(
        parser.isSet(toolsFolder) ? parser.value(toolsFolder) : MobileDeviceService::toolsFolderOfThisRun());
}

void printDeviceFailure(const std::exception_ptr &error)
{
    QString description;
    try {
        std::rethrow_exception(error);
    } catch (const QuorlinError &quorlinError) {
        description = quorlinError.description();
    } catch (const std::exception &otherError) {
        description = QString::fromLocal8Bit(otherError.what());
    }
    const std::optional<DeviceProblem> problem = explainDeviceFailure(error);
    if (!problem) {
        printError(description);
        return;
    }
    printError(problem->description());
    if (problem->description() != description)
        printError(QStringLiteral("Details: ") + description);
}

} // namespace quorlin::cli
