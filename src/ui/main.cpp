#include "ui/startcheck.h"
#include "ui/windowprogram.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorlinPlugin)

int main(int argc, char *argv[])
{
    quorlin::ui::StartCheck startCheck;
    quorlin::ui::prepareProcess();
    QGuiApplication app(argc, argv);
    quorlin::ui::prepareApplication(app);

    quorlin::ui::WindowProgram program;
    QQmlApplicationEngine engine;
    if (!program.load(engine))
        return 1;
    if (startCheck.requested())
        return startCheck.run(engine, program.state());
    return QGuiApplication::exec();
}
