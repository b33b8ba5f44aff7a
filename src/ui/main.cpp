#include "ui/windowprogram.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(QuorlinPlugin)

int main(int argc, char *argv[])
{
    quorlin::ui::prepareProcess();
    QGuiApplication app(argc, argv);
    quorlin::ui::prepareApplication(app);

    quorlin::ui::WindowProgram program;
    QQmlApplicationEngine engine;
    if (!program.load(engine))
        return 1;
    return QGuiApplication::exec();
}
