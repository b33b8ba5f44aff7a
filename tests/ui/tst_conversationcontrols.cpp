// The conversation view's controls with logic in their bindings, as Qt Quick tests in
// tests/ui/quick, on the real QML module.

#include <QQmlEngine>
#include <QtQuickTest>

#include "common/testregistration.h"

class ConversationControlsSetup : public QObject {
    Q_OBJECT

public slots:
    void applicationAvailable()
    {
        qputenv("TZ", "UTC");
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    void qmlEngineAvailable(QQmlEngine *engine) { engine->addImportPath(QStringLiteral("qrc:/")); }
};

static int runConversationControlsTest(int argc, char **argv)
{
    QTEST_SET_MAIN_SOURCE_PATH
    ConversationControlsSetup setup;
    return quick_test_main_with_setup(argc, argv, "conversationcontrols", QUICK_TEST_SOURCE_DIR, &setup);
}
QUORLIN_REGISTER_TEST(runConversationControlsTest);

#include "tst_conversationcontrols.moc"
