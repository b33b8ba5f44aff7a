#include "ui/startcheck.h"

#include "app/appstate.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>

#include <cstdio>
#include <optional>

namespace quorlin::ui {

namespace {

using namespace std::chrono_literals;

// Warnings arrive from any thread while the check runs.
QMutex warningsLock;
QStringList collectedWarnings;
QtMessageHandler previousHandler = nullptr;

void collectWarning(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type != QtDebugMsg && type != QtInfoMsg) {
        QString line = message;
        if (context.category && qstrcmp(context.category, "default") != 0)
            line = QString::fromUtf8(context.category) + QStringLiteral(": ") + line;
        const QMutexLocker locker(&warningsLock);
        collectedWarnings.append(line);
    }
    if (previousHandler)
        previousHandler(type, context, message);
}

bool inherits(const QObject *object, const char *className)
{
    for (const QMetaObject *meta = object->metaObject(); meta; meta = meta->superClass()) {
        if (qstrcmp(meta->className(), className) == 0)
            return true;
    }
    return false;
}

// The QML type a sheet was declared as, or its object name when it has one.
QString nameOf(const QObject *object)
{
    if (!object->objectName().isEmpty())
        return object->objectName();
    QString name = QString::fromLatin1(object->metaObject()->className());
    const qsizetype generated = name.indexOf(QLatin1String("_QML"));
    return generated > 0 ? name.left(generated) : name;
}

enum class Kind { popup, dialog, window };

struct Openable {
    QObject *object;
    Kind kind;
};

std::optional<Kind> kindOf(QObject *object, QObject *root)
{
    if (inherits(object, "QQuickPopup"))
        return Kind::popup;
    if (inherits(object, "QQuickAbstractDialog"))
        return Kind::dialog;
    if (object != root && qobject_cast<QQuickWindow *>(object))
        return Kind::window;
    return std::nullopt;
}

// The nearest sheet, dialog or window that declares `object`, or the root.
QObject *ownerOf(QObject *object, QObject *root)
{
    for (QObject *parent = object->parent(); parent; parent = parent->parent()) {
        if (parent == root || kindOf(parent, root))
            return parent;
    }
    return root;
}

// Popups and dialogs are QObject children of the item or window that declares them; windows
// declared inside the main window are its children too. Those declared inside another sheet (a
// menu in a sheet) can open only while that sheet is open, so they are listed under it.
QList<Openable> openablesIn(QObject *owner, QObject *root)
{
    QList<Openable> found;
    const QList<QObject *> all = owner->findChildren<QObject *>();
    for (QObject *object : all) {
        if (const std::optional<Kind> kind = kindOf(object, root); kind && ownerOf(object, root) == owner)
            found.append({object, *kind});
    }
    return found;
}

void setOpen(const Openable &openable, bool open)
{
    if (openable.kind == Kind::window) {
        qobject_cast<QQuickWindow *>(openable.object)->setVisible(open);
        return;
    }
    QMetaObject::invokeMethod(openable.object, open ? "open" : "close");
}

// Opens each sheet under `owner`, and the ones inside it while it is open, and closes it again.
QCoro::Task<> openEach(QObject *owner, QObject *root, QStringList &opened)
{
    for (const Openable &openable : openablesIn(owner, root)) {
        const QPointer<QObject> guard(openable.object);
        setOpen(openable, true);
        co_await QCoro::sleepFor(300ms);
        if (!guard)
            continue;
        opened.append(nameOf(openable.object));
        co_await openEach(openable.object, root, opened);
        if (!guard)
            continue;
        setOpen(openable, false);
        co_await QCoro::sleepFor(100ms);
    }
}

QCoro::Task<int> check(QQmlApplicationEngine &engine, AppState &state)
{
    // The start-up work (devices, backups, the newest snapshot's conversations) settles first, so
    // that the sheets open over a window that shows what a user would see.
    QElapsedTimer waited;
    waited.start();
    do {
        co_await QCoro::sleepFor(100ms);
    } while ((waited.elapsed() < 1000 || state.isLoadingChats()) && waited.elapsed() < 20000);

    QStringList opened;
    const QList<QObject *> roots = engine.rootObjects();
    for (QObject *root : roots)
        co_await openEach(root, root, opened);

    QStringList warnings;
    {
        const QMutexLocker locker(&warningsLock);
        warnings = collectedWarnings;
    }
    if (warnings.isEmpty()) {
        std::printf("Start-up check passed: the main window and %lld sheets, dialogs and windows (%s) "
                    "loaded without a warning.\n",
                    static_cast<long long>(opened.size()), qPrintable(opened.join(QStringLiteral(", "))));
        co_return 0;
    }
    std::fprintf(stderr, "Start-up check failed: %lld warnings while loading the window and its %lld sheets, "
                         "dialogs and windows:\n",
                 static_cast<long long>(warnings.size()), static_cast<long long>(opened.size()));
    for (const QString &warning : std::as_const(warnings))
        std::fprintf(stderr, "  %s\n", qPrintable(warning));
    co_return 1;
}

} // namespace

StartCheck::StartCheck() : m_requested(qEnvironmentVariableIntValue("QUORLIN_CHECK_START") == 1)
{
    if (m_requested)
        previousHandler = qInstallMessageHandler(collectWarning);
}

StartCheck::~StartCheck()
{
    if (m_requested)
        qInstallMessageHandler(previousHandler);
}

int StartCheck::run(QQmlApplicationEngine &engine, AppState &state)
{
    [](QQmlApplicationEngine &engine, AppState &state) -> QCoro::Task<> {
        const int status = co_await check(engine, state);
        QCoreApplication::exit(status);
    }(engine, state);
    return QCoreApplication::exec();
}

} // namespace quorlin::ui
