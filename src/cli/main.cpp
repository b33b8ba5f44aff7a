#include "command.h"
#include "contactnamesoption.h"
#include "output.h"

#include "backup/decryptedfiles.h"
#include "export/picturepolicy.h"
#include "support/logging.h"
#include "support/quitsignals.h"
#include "support/quorlinerror.h"
#include "support/supportfolders.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>

using namespace quorlin::cli;

namespace {

// Qt's notices about the desktop session (for example a missing XDG_RUNTIME_DIR when run as root)
// mean nothing to a command-line user and would mix into the error output scripts read.
QtMessageHandler standardHandler = nullptr;

void quietSessionNotices(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QStandardPaths: ")))
        return;
    standardHandler(type, context, message);
}

QString usage()
{
    auto commands = commandTable();
    std::sort(commands.begin(), commands.end(),
              [](const Command &a, const Command &b) { return a.name < b.name; });
    QString text = QStringLiteral("Usage: quorlin-cli COMMAND [OPTIONS]\n\n"
                                  "Reads, exports and makes iPhone Messages backups without a window.\n\n"
                                  "Commands:\n");
    for (const Command &command : commands)
        text += QStringLiteral("  %1  %2\n").arg(command.name.leftJustified(14), command.summary);
    text += QStringLiteral("\nOptions for every command:\n"
                           "  --verbose       Also log debug lines, and show them on standard error\n"
                           "  --numbers       Show phone numbers and addresses, not address-book names\n"
                           "\nRun 'quorlin-cli COMMAND --help' for a command's options.");
    return text;
}

// Removes an option every command takes from anywhere before "--", which ends the options;
// whether it was there.
bool takeProgramOption(QStringList &arguments, const QString &option)
{
    const qsizetype optionsEnd = arguments.indexOf(QStringLiteral("--"));
    const qsizetype at = arguments.indexOf(option);
    if (at <= 0 || (optionsEnd >= 0 && at > optionsEnd))
        return false;
    arguments.removeAt(at);
    return true;
}

#ifdef QUORLIN_TEST_HOOKS
// Tests hold the program here, after its command and before its clean-up, to signal it while its
// plaintext is out: blocked outside the event loop ("blocked"), or in it ("loop"). False when the
// event loop is to run on.
bool holdForTests()
{
    const QByteArray hold = qgetenv("QUORLIN_TEST_HOLD");
    if (hold.isEmpty())
        return true;
    std::fputs("holding\n", stderr);
    std::fflush(stderr);
    if (hold == "loop")
        return false;
    (void)quorlin::QuitSignals::waitReadable(-1);
    return true;
}
#endif

// Runs the command inside the program's event loop and ends the loop with its exit status.
QCoro::Task<> runCommand(const Command &command, QStringList arguments)
{
    int status = 1;
    try {
        auto running = command.run(std::move(arguments));
        status = co_await running;
#ifdef QUORLIN_TEST_HOOKS
        if (!holdForTests())
            co_return;
#endif
        // The commands run outside the event loop: a signal received meanwhile is seen here.
        quorlin::QuitSignals::throwIfReceived();
    } catch (const quorlin::QuitRequested &quit) {
        status = quit.exitStatus();
    } catch (const quorlin::QuorlinError &error) {
        printError(error.description());
    } catch (const std::exception &error) {
        printError(QString::fromLocal8Bit(error.what()));
    }
    QCoreApplication::exit(status);
}

} // namespace

int main(int argc, char *argv[])
{
    // Pictures are decoded and PDFs drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Every message goes to the journal, errors also to standard error; the filter comes first.
    quorlin::logging::install(quorlin::logging::Echo::errors);
    standardHandler = qInstallMessageHandler(quietSessionNotices);
    QGuiApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quorlin"));
    QCoreApplication::setApplicationName(QStringLiteral("Quorlin"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORLIN_VERSION));
    quorlin::limitPictureAllocations();

    QStringList arguments = QCoreApplication::arguments();
    // Only error lines are echoed unless --verbose asks for debug lines too.
    const bool verbose = takeProgramOption(arguments, QStringLiteral("--verbose"));
    quorlin::cli::setContactNames(takeProgramOption(arguments, QStringLiteral("--numbers"))
                                      ? quorlin::ContactNames::off
                                      : quorlin::ContactNames::on);
    quorlin::logging::setDebugEnabled(verbose);
    quorlin::logging::setEcho(verbose ? quorlin::logging::Echo::everything : quorlin::logging::Echo::errors);
    if (arguments.size() < 2 || arguments[1] == QLatin1String("--help") ||
        arguments[1] == QLatin1String("-h") || arguments[1] == QLatin1String("help")) {
        printOut(usage());
        return arguments.size() < 2 ? 1 : 0;
    }
    if (arguments[1] == QLatin1String("--version")) {
        printOut(QStringLiteral("quorlin-cli %1 (%2)")
                     .arg(QStringLiteral(QUORLIN_VERSION), QStringLiteral(QUORLIN_BUILD_NUMBER)));
        return 0;
    }

    const QString name = arguments[1];
    for (const Command &command : commandTable()) {
        if (command.name == name) {
            // SIGINT, SIGTERM and SIGHUP end the command and the event loop, so the clean-up
            // below runs; the status is then 128 + the signal's number.
            const quorlin::QuitSignals quitSignals;
            quorlin::ensureSupportFolders();
            // Plaintext of encrypted backups lives only while its program runs: this one's goes
            // at the end, a crashed or killed one's now.
            quorlin::removeDecryptedFiles();
            QStringList rest = arguments.mid(2);
            rest.prepend(QStringLiteral("quorlin-cli %1").arg(name));
            // The command starts once the event loop runs, since it awaits processes and timers.
            QMetaObject::invokeMethod(
                &app, [&command, rest] { runCommand(command, rest); }, Qt::QueuedConnection);
            const int status = app.exec();
            quorlin::closeDecryptedFiles();
            if (const int signal = quorlin::QuitSignals::received())
                return quorlin::QuitRequested{signal}.exitStatus();
            return status;
        }
    }
    printError(QStringLiteral("Unknown command '%1'.\n\n%2").arg(name, usage()));
    return 2;
}
