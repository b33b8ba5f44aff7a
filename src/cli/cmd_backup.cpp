#include "command.h"
#include "deviceoptions.h"
#include "output.h"

#include "device/backupoutput.h"
#include "device/deviceproblem.h"
#include "device/mobiledeviceerror.h"
#include "device/mobiledeviceservice.h"
#include "support/quorlinerror.h"

#include <QCommandLineParser>
#include <QCoroTimer>
#include <QElapsedTimer>
#include <QSocketNotifier>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace quorlin::cli {

namespace {

// Ctrl-C only writes a byte here; the event loop turns it into a cancellation. The tools run in
// process groups of their own, so the terminal's Ctrl-C reaches only us.
int interruptPipe[2] = {-1, -1};

void onInterrupt(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(interruptPipe[1], &byte, 1);
}

// While it exists, Ctrl-C cancels the device work of the service instead of ending the program.
class InterruptCancels {
public:
    explicit InterruptCancels(MobileDeviceService &service)
    {
        if (::pipe2(interruptPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_notifier = std::make_unique<QSocketNotifier>(interruptPipe[0], QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [&service] {
            char bytes[16];
            while (::read(interruptPipe[0], bytes, sizeof bytes) > 0) {
            }
            service.cancelBackup();
        });
        struct sigaction action = {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGINT, &action, &m_previous);
    }
    ~InterruptCancels()
    {
        if (!m_notifier)
            return;
        ::sigaction(SIGINT, &m_previous, nullptr);
        m_notifier.reset();
        ::close(interruptPipe[0]);
        ::close(interruptPipe[1]);
    }
    InterruptCancels(const InterruptCancels &) = delete;
    InterruptCancels &operator=(const InterruptCancels &) = delete;

private:
    std::unique_ptr<QSocketNotifier> m_notifier;
    struct sigaction m_previous = {};
};

QString descriptionOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const QuorlinError &quorlinError) {
        return quorlinError.description();
    } catch (const std::exception &otherError) {
        return QString::fromLocal8Bit(otherError.what());
    }
}

QString clock(qint64 milliseconds)
{
    const qint64 seconds = milliseconds / 1000;
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Draws the progress record on the terminal: a bar redrawn in place on a terminal, one line per
// whole percent otherwise, and each status or instruction on a line of its own.
class TerminalProgress {
public:
    explicit TerminalProgress(BackupProgress *progress) : m_progress(progress)
    {
        m_interactive = ::isatty(STDOUT_FILENO) == 1;
        m_runTimer.start();
        m_attemptTimer.start();
        QObject::connect(progress, &BackupProgress::percentChanged, &m_context, [this] { showPercent(); });
        QObject::connect(progress, &BackupProgress::statusMessageChanged, &m_context,
                         [this] { scheduleStatus(); });
        QObject::connect(progress, &BackupProgress::awaitingUserActionChanged, &m_context,
                         [this] { scheduleStatus(); });
    }

    void finishLine()
    {
        if (m_barShown && m_interactive)
            std::fputc('\n', stdout);
        m_barShown = false;
        std::fflush(stdout);
    }

private:
    void showPercent()
    {
        const double percent = qBound(0.0, m_progress->percent(), 100.0);
        const int whole = int(percent);
        if (whole < m_lastWhole || percent == 0)
            m_attemptTimer.restart(); // a new attempt starts from zero
        if (whole == m_lastWhole)
            return;
        m_lastWhole = whole;
        const int filled = whole * 30 / 100;
        const qint64 attemptElapsed = m_attemptTimer.elapsed();
        const QString remaining =
            whole > 0 ? clock(qint64(attemptElapsed * (100.0 - percent) / percent)) : QStringLiteral("--:--");
        const QString line =
            QStringLiteral("[%1%2] %3%  elapsed %4  remaining %5")
                .arg(QString(filled, QLatin1Char('#')), QString(30 - filled, QLatin1Char('-')))
                .arg(whole, 3)
                .arg(clock(m_runTimer.elapsed()), remaining);
        if (m_interactive) {
            redrawLine(stdout, line);
            m_barShown = true;
        } else {
            printOut(line);
        }
    }

    // A prompt writes the message and the flag in one go; report them together once both are set.
    void scheduleStatus()
    {
        if (m_statusScheduled)
            return;
        m_statusScheduled = true;
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                m_statusScheduled = false;
                showStatus();
            },
            Qt::QueuedConnection);
    }

    void showStatus()
    {
        const QString message = m_progress->statusMessage();
        const bool awaiting = m_progress->awaitingUserAction();
        if (message.isEmpty() || (message == m_lastMessage && awaiting == m_lastAwaiting))
            return;
        m_lastMessage = message;
        m_lastAwaiting = awaiting;
        finishLine();
        printOut(awaiting ? QStringLiteral(">>> Action needed on your iPhone: ") + message : message);
    }

    BackupProgress *m_progress;
    QObject m_context;
    QElapsedTimer m_runTimer;
    QElapsedTimer m_attemptTimer;
    bool m_interactive = false;
    bool m_barShown = false;
    bool m_statusScheduled = false;
    int m_lastWhole = -1;
    QString m_lastMessage;
    bool m_lastAwaiting = false;
};

} // namespace

QCoro::Task<int> runBackupCommand(QStringList arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Backs up the connected iPhone with the given UDID (see 'quorlin-cli devices') into a new snapshot "
        "folder, showing progress and what to do on the phone. A phone that does not trust this computer yet "
        "is paired first. Unlock the phone and tap Trust when asked; the backup waits and retries while the "
        "phone is locked. Ctrl-C cancels the backup.\n"
        "Exit status: 0 when the snapshot was made, 1 when the backup failed, 2 after a usage error, 130 "
        "when it was cancelled."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("UDID"),
                                 QStringLiteral("identifier of the iPhone to back up"));
    const QCommandLineOption toolsFolder = toolsFolderOption();
    parser.addOption(toolsFolder);
    if (const auto status = parseArguments(parser, arguments))
        co_return *status;
    if (parser.positionalArguments().size() != 1) {
        printError(QStringLiteral("backup needs exactly one UDID.\n\n") + parser.helpText());
        co_return 2;
    }
    const QString udid = parser.positionalArguments().first();

    DeviceServiceChoice choice(parser, toolsFolder);
    MobileDeviceService &service = choice.service();
    InterruptCancels interrupts(service);

    std::exception_ptr failure;
    QString snapshotFolder;
    bool ranBackup = false;
    {
        TerminalProgress terminal(service.progress());
        try {
            auto listing = service.listDevices();
            const QList<DeviceInfo> devices = co_await listing;
            const auto device = std::find_if(devices.begin(), devices.end(),
                                             [&](const DeviceInfo &each) { return each.udid == udid; });
            if (device == devices.end())
                throw DeviceProblem::deviceNotFound(udid, devices);
            if (!device->isPaired) {
                printOut(
                    QStringLiteral("%1 does not trust this computer yet. Unlock it and tap Trust when it "
                                   "asks, then enter your passcode on the phone.")
                        .arg(device->deviceName.isEmpty() ? QStringLiteral("The iPhone")
                                                          : device->deviceName));
                auto pairing = service.pairDevice(udid);
                co_await pairing;
                printOut(QStringLiteral("Paired."));
            }
            ranBackup = true;
            auto backup = service.runBackup(udid);
            snapshotFolder = co_await backup;
        } catch (...) {
            failure = std::current_exception();
        }
        // Lets the terminal show the last status change before the summary.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        terminal.finishLine();
    }

    if (!failure) {
        printOut(QStringLiteral("Backup saved to %1").arg(snapshotFolder));
        co_return 0;
    }
    const QString description = descriptionOf(failure);
    if (isBackupCancellation(failure)) {
        printError(description);
        co_return 130;
    }
    const std::optional<QString> message =
        ranBackup ? failureMessage(service.liveLog().wholeText() + QLatin1Char('\n') + description)
                  : std::nullopt;
    if (!message) {
        printDeviceFailure(failure);
        co_return 1;
    }
    printError(*message);
    printError(QStringLiteral("Details: ") + description);
    co_return 1;
}

static CommandRegistration
    backupRegistration(QStringLiteral("backup"),
                       QStringLiteral("Back up a connected iPhone into a new snapshot"), runBackupCommand);

} // namespace quorlin::cli
