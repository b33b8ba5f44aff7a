#pragma once

// What every window test shares: a temporary home that holds the fixture snapshots, a message
// handler that fails the test on any QML warning, the real QML module loaded as the program loads
// it, lookups through the object tree, and screenshots for reviewers.

#include "app/appstate.h"
#include "common/testregistration.h"
#include "sample/samplesnapshot.h"
#include "sample/snapshotbuilder.h"
#include "support/preferences.h"
#include "support/supportfolders.h"
#include "ui/theme.h"
#include "ui/windowprogram.h"

#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <algorithm>
#include <functional>

namespace quorlin::testing {

// Collects what QML reports. Messages of the QML engine itself (a file's ".qml:" line, TypeError,
// ReferenceError, binding loops) count as failures; other warnings, for example a platform plugin
// without a multimedia backend, are only printed.
class QmlWarningCollector {
public:
    static QmlWarningCollector &instance()
    {
        static QmlWarningCollector collector;
        return collector;
    }

    // Put in front of whatever handles messages now. QtTest installs its own handler when the tests
    // start and does not pass messages on, so the window installs this again once they run.
    void install()
    {
        const QtMessageHandler previous = qInstallMessageHandler(&QmlWarningCollector::handle);
        if (previous == &QmlWarningCollector::handle)
            return;
        if (!m_installed)
            m_original = previous;
        m_installed = true;
        m_previous = previous;
    }

    // Back to the handler that was there before the first install.
    void uninstall()
    {
        qInstallMessageHandler(m_original);
        m_previous = nullptr;
        m_installed = false;
    }

    [[nodiscard]] QStringList takeFailures()
    {
        QMutexLocker lock(&m_mutex);
        return std::exchange(m_failures, {});
    }

    static bool isQmlProblem(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (type == QtDebugMsg || type == QtInfoMsg)
            return false;
        const QLatin1String category(context.category ? context.category : "");
        return category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js")) ||
               message.contains(QLatin1String(".qml:")) || message.contains(QLatin1String("TypeError")) ||
               message.contains(QLatin1String("ReferenceError")) ||
               message.contains(QLatin1String("Binding loop")) ||
               message.contains(QLatin1String("no icon for the symbol"));
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        QmlWarningCollector &self = instance();
        if (isQmlProblem(type, context, message)) {
            QMutexLocker lock(&self.m_mutex);
            self.m_failures.append(message);
        }
        if (self.m_previous)
            self.m_previous(type, context, message);
    }

    QtMessageHandler m_previous = nullptr;
    QtMessageHandler m_original = nullptr;
    bool m_installed = false;
    QMutex m_mutex;
    QStringList m_failures;
};

// A fresh home for one test program: data, cache and settings live in a temporary folder.
class WindowTestHome {
public:
    WindowTestHome()
    {
        qputenv("XDG_DATA_HOME", m_root.filePath(QStringLiteral("data")).toUtf8());
        qputenv("XDG_CACHE_HOME", m_root.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_root.filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_RUNTIME_DIR", m_root.filePath(QStringLiteral("runtime")).toUtf8());
        QDir().mkpath(m_root.filePath(QStringLiteral("runtime")));
        // Save dialogs start in the documents folder: the test's own, never the real one.
        QDir().mkpath(m_root.filePath(QStringLiteral("config")));
        QFile dirs(m_root.filePath(QStringLiteral("config/user-dirs.dirs")));
        if (dirs.open(QIODevice::WriteOnly))
            dirs.write("XDG_DOCUMENTS_DIR=\"" + m_root.filePath(QStringLiteral("Documents")).toUtf8() +
                       "\"\n");
        // A first launch would open the new-backup sheet and check for updates over the network.
        preferences::setHasSeenWelcome(true);
        preferences::setCheckForUpdatesAutomatically(false);
        QFile::setPermissions(m_root.filePath(QStringLiteral("runtime")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The device tools are the test stand-ins, played from a private copy.
        const QString tools = m_root.filePath(QStringLiteral("tools"));
        QDir().mkpath(tools);
        for (const QString &name : QDir(QStringLiteral(QUORLIN_FAKES_DIR)).entryList(QDir::Files))
            QFile::copy(QStringLiteral(QUORLIN_FAKES_DIR "/") + name, tools + QLatin1Char('/') + name);
        qputenv("QUORLIN_DEVICE_TOOLS", tools.toUtf8());
        // No GPU here: the software scene graph draws offscreen.
        qputenv("QT_QUICK_BACKEND", "software");
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
    }

    [[nodiscard]] QString path(const QString &relative = {}) const { return m_root.filePath(relative); }

private:
    QTemporaryDir m_root;
};

// The main window as the program starts it, over the program's state objects.
class LoadedWindow {
public:
    LoadedWindow()
    {
        QmlWarningCollector::instance().install();
        m_program.load(m_engine);
        if (!m_engine.rootObjects().isEmpty())
            m_window = qobject_cast<QQuickWindow *>(m_engine.rootObjects().constFirst());
    }

    [[nodiscard]] QQuickWindow *window() const { return m_window; }
    [[nodiscard]] QQmlApplicationEngine &engine() { return m_engine; }
    [[nodiscard]] AppState &state() const { return m_program.state(); }
    [[nodiscard]] ui::WindowProgram &program() { return m_program; }

    template <typename T = QObject> [[nodiscard]] T *find(const QString &objectName) const
    {
        if (!m_window)
            return nullptr;
        if (m_window->objectName() == objectName)
            return qobject_cast<T *>(m_window);
        for (QObject *object : findAll(objectName)) {
            if (T *found = qobject_cast<T *>(object))
                return found;
        }
        return nullptr;
    }

    // Every object of the window (and its popups) with that objectName: its QObject children first,
    // then what only the visual tree reaches (list delegates, the contents of popups).
    [[nodiscard]] QList<QObject *> findAll(const QString &objectName) const
    {
        if (!m_window)
            return {};
        QList<QObject *> found = m_window->findChildren<QObject *>(objectName);
        for (QQuickItem *item : descendants(m_window->contentItem(), objectName)) {
            if (!found.contains(item))
                found.append(item);
        }
        return found;
    }

    // Writes a PNG of the window when QUORLIN_SCREENSHOT_DIR is set.
    void screenshot(const QString &name, QQuickWindow *other = nullptr) const
    {
        const QString folder = qEnvironmentVariable("QUORLIN_SCREENSHOT_DIR");
        QQuickWindow *shown = other ? other : window();
        if (folder.isEmpty() || !shown)
            return;
        QDir().mkpath(folder);
        // Every screen in both schemes: "<name>.png" light, "<name>-dark.png" dark.
        ui::Theme &theme = m_program.theme();
        const bool wasDark = theme.dark();
        for (const bool dark : {false, true}) {
            theme.setPreference(dark ? ui::SchemePreference::dark : ui::SchemePreference::light);
            // Let the phase and fade animations finish, so the picture shows the settled screen.
            QTest::qWait(400);
            const QString file = name + (dark ? QStringLiteral("-dark.png") : QStringLiteral(".png"));
            shown->grabWindow().save(QDir(folder).filePath(file));
        }
        theme.setPreference(wasDark ? ui::SchemePreference::dark : ui::SchemePreference::light);
    }

    // The centre of an item in window coordinates, for clicks.
    [[nodiscard]] static QPoint centreOf(const QQuickItem *item)
    {
        return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
    }

    void click(const QQuickItem *item) const
    {
        // A list still laying out its rows would move the item between the aim and the press, or
        // replace it: wait until it stays put, and click nothing if it went.
        const QPointer<const QQuickItem> target(item);
        if (!target) {
            qWarning("click: no item to click");
            return;
        }
        // A press on a list that is still moving only stops it, so wait for every list around the
        // item to rest too. Under load a frame can take longer than the wait, so the aim must hold
        // for a few checks in a row.
        const auto anyListMoving = [&target] {
            for (const QQuickItem *up = target; up; up = up->parentItem())
                if (up->property("moving").toBool())
                    return true;
            return false;
        };
        QPoint aim = centreOf(target);
        int steadyChecks = 0;
        for (int frame = 0; frame < 200 && steadyChecks < 3; ++frame) {
            QTest::qWait(16);
            if (!target) {
                qWarning("click: the item went away before it could be clicked");
                return;
            }
            const QPoint now = centreOf(target);
            steadyChecks = (now == aim && !anyListMoving()) ? steadyChecks + 1 : 0;
            aim = now;
        }
        QTest::mouseMove(m_window, centreOf(target));
        QTest::mouseClick(m_window, Qt::LeftButton, Qt::NoModifier, centreOf(target));
    }

    // Types the text into whatever has the keyboard focus.
    void type(const QString &text) const
    {
        for (const QChar c : text)
            QTest::keyClick(m_window, c.toLatin1());
    }

    // Every item below `root` in the visual tree with that objectName (list delegates have no
    // QObject parent, so findChildren does not reach them).
    [[nodiscard]] static QList<QQuickItem *> descendants(QQuickItem *root, const QString &objectName)
    {
        QList<QQuickItem *> found;
        if (!root)
            return found;
        for (QQuickItem *child : root->childItems()) {
            if (child->objectName() == objectName)
                found.append(child);
            found.append(descendants(child, objectName));
        }
        return found;
    }

    // The items below `parent` with that objectName that are shown.
    [[nodiscard]] static QList<QQuickItem *> shownIn(QQuickItem *parent, const QString &objectName)
    {
        QList<QQuickItem *> shown;
        for (QQuickItem *child : descendants(parent, objectName)) {
            if (child->isVisible())
                shown.append(child);
        }
        return shown;
    }

    // An item's box in window coordinates.
    [[nodiscard]] static QRectF sceneRect(const QQuickItem *item)
    {
        return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    }

    // Opens the one conversation of the window's one snapshot once the list shows it, and waits
    // for its `rows` rows.
    void openTheOnlyConversation(int rows) const
    {
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        QTRY_COMPARE(state().chatSummaries().size(), 1);
        state().selectChat(state().chatSummaries().first().id);
        QTRY_COMPARE(find<QQuickItem>(QStringLiteral("chatMessagesView"))->property("count").toInt(), rows);
    }

    // The bubble of a row of the open conversation, brought into view first: the list builds only
    // the rows it shows, and a reused row is laid out for its new message on the next polish.
    [[nodiscard]] QQuickItem *bubbleAt(int row) const
    {
        QQuickItem *list = find<QQuickItem>(QStringLiteral("chatMessagesView"));
        if (!list)
            return nullptr;
        // Unpinned first, as the view's own jumps are: a picture arriving later would otherwise pull
        // a pinned view back to its end, away from the row about to be clicked.
        list->setProperty("pinned", false);
        QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, 1));
        QQuickTest::qWaitForPolish(m_window);
        for (QQuickItem *bubble : descendants(list, QStringLiteral("messageBubble"))) {
            // A row the list keeps for reuse stays visible with the index it last had.
            if (bubble->isVisible() && !bubble->property("pooled").toBool() &&
                bubble->property("index").toInt() == row)
                return bubble;
        }
        return nullptr;
    }

    // Items with that objectName that are shown.
    template <typename T = QQuickItem> [[nodiscard]] QList<T *> visibleItems(const QString &objectName) const
    {
        QList<T *> shown;
        if (!m_window)
            return shown;
        for (T *item : m_window->contentItem()->findChildren<T *>(objectName)) {
            if (item->isVisible() && item->opacity() > 0)
                shown.append(item);
        }
        return shown;
    }

private:
    // Declared before the engine, destroyed after it: QML holds on to the state until the end.
    ui::WindowProgram m_program;
    QQmlApplicationEngine m_engine;
    QQuickWindow *m_window = nullptr;
};

// Every accessible interface below the window, depth first.
inline void walkAccessible(QAccessibleInterface *node,
                           const std::function<void(QAccessibleInterface *)> &visit, int depth = 0)
{
    if (!node || depth > 64)
        return;
    visit(node);
    for (int i = 0; i < node->childCount(); ++i)
        walkAccessible(node->child(i), visit, depth + 1);
}

// The "index" of each shown row of a list, in the order a screen reader reads the list's children.
[[nodiscard]] inline QList<int> readingOrderOf(QQuickItem *list, const QString &rowName)
{
    QList<int> indices;
    QAccessibleInterface *node = list ? QAccessible::queryAccessibleInterface(list) : nullptr;
    for (int i = 0; node && i < node->childCount(); ++i) {
        QAccessibleInterface *child = node->child(i);
        auto *row = child ? qobject_cast<QQuickItem *>(child->object()) : nullptr;
        if (row && row->isVisible() && !row->property("pooled").toBool() && row->objectName() == rowName)
            indices << row->property("index").toInt();
    }
    return indices;
}

// Whether a reading order names every row once, top to bottom.
[[nodiscard]] inline bool readsTopToBottom(const QList<int> &indices)
{
    return std::is_sorted(indices.cbegin(), indices.cend()) &&
           std::adjacent_find(indices.cbegin(), indices.cend()) == indices.cend();
}

} // namespace quorlin::testing

namespace quorlin::testing {

// A window test's run: the home and the message handler exist before the application.
template <class TestClass> int runWindowTest(int argc, char *argv[])
{
    WindowTestHome home;
    QmlWarningCollector::instance().install();
    ui::prepareProcess();
    QGuiApplication app(argc, argv);
    ui::prepareApplication(app);
    TestClass test(home);
    QTEST_SET_MAIN_SOURCE_PATH
    const int failures = QTest::qExec(&test, argc, argv);
    // The application still reports while it closes (a tool stopped, a thread ended), and QtTest's
    // log is shut by then.
    QmlWarningCollector::instance().uninstall();
    return failures;
}

} // namespace quorlin::testing

#define QUORLIN_WINDOW_TEST_MAIN(TestClass)                                                                  \
    static int quorlinRunWindowTest_##TestClass(int argc, char *argv[])                                      \
    {                                                                                                        \
        return quorlin::testing::runWindowTest<TestClass>(argc, argv);                                       \
    }                                                                                                        \
    QUORLIN_REGISTER_TEST(quorlinRunWindowTest_##TestClass);
