// The window tests load the real QML module, linked statically as the program links it; its
// plugin is imported once for the whole test program.

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quorlin_StatePlugin)
Q_IMPORT_QML_PLUGIN(QuorlinPlugin)
