#include "windowharness.h"

#include "app/bubblerow.h"
#include "common/privatebus.h"
#include "support/designtokens.h"
#include "ui/colorschemeportal.h"
#include "ui/theme.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QSignalSpy>

using namespace quorlin;
using namespace quorlin::testing;

namespace {

// The settings portal as a desktop serves it: Read answers the appearance's colour scheme wrapped
// twice in variants, and a change is announced with SettingChanged.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    uint scheme = 0;
    int reads = 0;
    QString lastRead;

    void announce(uint value)
    {
        scheme = value;
        emit SettingChanged(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"),
                            QDBusVariant(QVariant::fromValue(value)));
    }

public slots:
    QDBusVariant Read(const QString &group, const QString &key)
    {
        ++reads;
        lastRead = group + QLatin1Char(' ') + key;
        return QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant::fromValue(scheme))));
    }

signals:
    void SettingChanged(const QString &group, const QString &key, const QDBusVariant &value);
};

QColor token(const char *hex)
{
    return hexColor(QString::fromLatin1(hex));
}

} // namespace

// The window follows the desktop's light or dark preference as the settings portal reports it.
class ColorSchemeTest : public QObject {
    Q_OBJECT

public:
    explicit ColorSchemeTest(WindowTestHome &home) : m_home(home) {}

private:
    WindowTestHome &m_home;

private slots:
    void initTestCase() { QAccessible::setActive(false); }

    // The reply's nesting and the values the portal defines; anything else is no answer.
    void preferenceIsReadThroughTheVariants_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("expected"); // -1: nothing
        const auto twice = [](const QVariant &inner) {
            return QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(inner))));
        };
        QTest::newRow("dark, wrapped twice") << twice(QVariant::fromValue(1u)) << 1;
        QTest::newRow("light, wrapped once")
            << QVariant::fromValue(QDBusVariant(QVariant::fromValue(2u))) << 2;
        QTest::newRow("no preference, bare") << QVariant::fromValue(0u) << 0;
        QTest::newRow("unknown number") << twice(QVariant::fromValue(7u)) << -1;
        QTest::newRow("text") << twice(QVariant(QStringLiteral("1"))) << -1;
        QTest::newRow("nothing") << QVariant() << -1;
    }
    void preferenceIsReadThroughTheVariants()
    {
        QFETCH(QVariant, value);
        QFETCH(int, expected);
        const auto preference = ui::ColorSchemePortal::preferenceFrom(value);
        QCOMPARE(preference ? int(*preference) : -1, expected);
    }

    // No preference falls back to the platform palette's lightness; a preference overrides it.
    void platformPaletteDecidesWithoutPreference()
    {
        QPalette darkPlatform;
        darkPlatform.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
        ui::Theme theme(darkPlatform);
        QVERIFY(theme.dark());
        QSignalSpy changed(&theme, &ui::Theme::changed);
        theme.setPreference(ui::SchemePreference::light);
        QVERIFY(!theme.dark());
        theme.setPreference(ui::SchemePreference::none);
        QVERIFY(theme.dark());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(theme.background(), token(darkColours.background));

        ui::Theme lightTheme(QPalette(Qt::black, Qt::white));
        QVERIFY(!lightTheme.dark());
        QCOMPARE(lightTheme.background(), token(lightColours.background));
    }

    // A fake portal on a bus of the test's own switches the open window between the schemes: the
    // theme's colours, the application palette and an incoming bubble follow at once.
    void portalSwitchesTheWindowLive()
    {
        PrivateBus bus;
        QVERIFY2(bus.isRunning(), "dbus-daemon did not start");
        QDBusConnection portalSide = bus.connect();
        QVERIFY(portalSide.isConnected());
        FakeSettingsPortal portal;
        portal.scheme = 2; // the desktop prefers light at start
        QVERIFY(
            portalSide.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                                      QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals));
        QVERIFY(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

        const QString snapshot = sample::writeSampleSnapshot(backupsFolder());
        LoadedWindow window;
        QVERIFY(window.window());
        ui::Theme &theme = window.program().theme();
        window.program().followColorScheme(bus.connect());
        QTRY_COMPARE(portal.reads, 1);
        QCOMPARE(portal.lastRead, QStringLiteral("org.freedesktop.appearance color-scheme"));
        QTRY_VERIFY(!theme.dark());

        window.state().selectBackup(snapshot);
        QTRY_VERIFY(window.state().chatList()->rowCount() > 0);
        QTRY_VERIFY(!window.findAll(QStringLiteral("chatListRow")).isEmpty());
        // The one-to-one conversation: it has incoming bubbles in the neutral grey.
        QQuickItem *row = nullptr;
        for (QObject *candidate : window.findAll(QStringLiteral("chatListRow"))) {
            if (candidate->property("title").toString() == QStringLiteral("Maya Chen"))
                row = qobject_cast<QQuickItem *>(candidate);
        }
        QVERIFY(row);
        window.click(row);
        // The list reuses its rows, so every look finds a shown incoming bubble afresh.
        const auto incoming = [&]() -> QQuickItem * {
            for (QObject *bubble : window.findAll(QStringLiteral("messageBubble"))) {
                auto *item = qobject_cast<QQuickItem *>(bubble);
                if (item && item->isVisible() && !bubble->property("outgoing").toBool() &&
                    bubble->property("side").toInt() == int(bubble::Side::Incoming) &&
                    bubble->property("bodyForm").toInt() == int(BodyForm::Bubble))
                    return item;
            }
            return nullptr;
        };
        QTRY_VERIFY(incoming());
        QTRY_VERIFY(window.find<QQuickItem>(QStringLiteral("chatMessagesView"))->property("atYEnd").toBool());
        const auto bubbleFill = [&] {
            QQuickItem *bubble = incoming();
            QQuickItem *fill =
                bubble ? LoadedWindow::descendants(bubble, QStringLiteral("bubbleBackground")).value(0)
                       : nullptr;
            return fill ? fill->property("color").value<QColor>() : QColor();
        };
        const auto bubbleText = [&] {
            QQuickItem *bubble = incoming();
            return bubble ? bubble->property("textColor").value<QColor>() : QColor();
        };
        QCOMPARE(bubbleFill(), token(lightColours.incomingBubble));
        QCOMPARE(bubbleText(), QColor(Qt::black));
        QCOMPARE(window.window()->color(), token(lightColours.background));

        // A dialog already open when the scheme changes follows it too.
        auto *about = window.find<QObject>(QStringLiteral("aboutDialog"));
        QVERIFY(about);
        QMetaObject::invokeMethod(about, "open");
        QTRY_VERIFY(about->property("opened").toBool());
        const auto dialogColours = [&] {
            QStringList colours;
            const auto palette = [&](const char *role) {
                return about->property("palette").value<QObject *>()->property(role).value<QColor>().name();
            };
            colours << palette("windowText") << palette("window") << palette("buttonText")
                    << palette("button");
            // What the dialog shows, not only what it holds.
            colours << window.find<QObject>(QStringLiteral("aboutDialogName"))
                           ->property("color")
                           .value<QColor>()
                           .name();
            return colours;
        };
        const auto expected = [](const ColourSet &set) {
            return QStringList{token(set.text).name(), token(set.background).name(), token(set.text).name()};
        };
        QCOMPARE(dialogColours().mid(0, 3), expected(lightColours));
        QCOMPARE(dialogColours().at(4), token(lightColours.text).name());
        const QString lightButton = dialogColours().at(3);

        QSignalSpy changed(&theme, &ui::Theme::changed);
        portal.announce(1); // the desktop switches to dark
        QTRY_VERIFY(theme.dark());
        QCOMPARE(changed.count(), 1);
        QCOMPARE(theme.background(), token(darkColours.background));
        QCOMPARE(theme.text(), token(darkColours.text));
        QCOMPARE(QGuiApplication::palette().color(QPalette::Window), token(darkColours.background));
        QTRY_COMPARE(window.window()->color(), token(darkColours.background));
        QTRY_COMPARE(bubbleFill(), token(darkColours.incomingBubble));
        QTRY_COMPARE(bubbleText(), QColor(Qt::white));
        QTRY_COMPARE(dialogColours().mid(0, 3), expected(darkColours));
        QCOMPARE(dialogColours().at(4), token(darkColours.text).name());
        QVERIFY(dialogColours().at(3) != lightButton);
        window.screenshot(QStringLiteral("scheme-switched-open-dialog"));
        QMetaObject::invokeMethod(about, "close");
        QTRY_VERIFY(!about->property("visible").toBool());

        // Another group's setting is not the colour scheme.
        emit portal.SettingChanged(QStringLiteral("org.freedesktop.other"), QStringLiteral("color-scheme"),
                                   QDBusVariant(QVariant::fromValue(2u)));
        QTest::qWait(50);
        QVERIFY(theme.dark());

        portal.announce(2); // and back to light
        QTRY_VERIFY(!theme.dark());
        QTRY_COMPARE(bubbleFill(), token(lightColours.incomingBubble));
        QCOMPARE(window.window()->color(), token(lightColours.background));
        window.screenshot(QStringLiteral("scheme-switched"));

        const QStringList failures = QmlWarningCollector::instance().takeFailures();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }
};

QUORLIN_WINDOW_TEST_MAIN(ColorSchemeTest)
#include "tst_colorscheme.moc"
