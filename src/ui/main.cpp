#include "backup/decryptedfiles.h"
#include "support/logging.h"
#include "support/quitsignals.h"
#include "ui/startcheck.h"
#include "ui/windowprogram.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quorlin_StatePlugin)
Q_IMPORT_QML_PLUGIN(QuorlinPlugin)

namespace {

int runWindow(quorlin::ui::StartCheck &startCheck)
{
    quorlin::ui::WindowProgram program;
    QQmlApplicationEngine engine;
    if (!program.load(engine))
        return 1;
    if (startCheck.requested())
        return startCheck.run(engine, program.state());
    return QGuiApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    // Every message of the window, Qt's own included, goes to the journal.
    quorlin::logging::install(quorlin::logging::Echo::none);
    quorlin::ui::StartCheck startCheck;
    quorlin::ui::prepareProcess();
    QGuiApplication app(argc, argv);
    // SIGINT, SIGTERM (a log-out) and SIGHUP end the event loop, so the window closes normally and
    // the plaintext of encrypted backups is removed.
    const quorlin::QuitSignals quitSignals;
    quorlin::ui::prepareApplication(app);
    const int status = runWindow(startCheck);
    // Work still on the thread pool, which the application waits for, may decrypt nothing more.
    quorlin::closeDecryptedFiles();
    return status;
}
