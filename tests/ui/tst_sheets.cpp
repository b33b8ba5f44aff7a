#include "windowharness.h"

#include "app/appstate.h"
#include "app/feedbackforms.h"
#include "app/newbackupviewmodel.h"
#include "device/backupprogress.h"
#include "device/mobiledeviceservice.h"
#include "service/apiclient.h"
#include "service/feedbackservice.h"
#include "support/preferences.h"

#include <QColor>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQmlComponent>
#include <QQuickItem>
#include <QRegularExpression>
#include <QSignalSpy>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;
using namespace std::chrono_literals;

namespace {

const QString phoneUdid = QStringLiteral("00008120-001E2D3C4B5A6978");

} // namespace

// The sheets and the settings window of the real QML module, driven through the object tree:
// the new-backup sheet with the simulated iPhone (its waits switched off, its switch files
// holding it at the screens looked at), the password sheet on an encrypted snapshot, feedback
// sent to a local server, and the settings window.
class SheetsTest : public QObject {
    Q_OBJECT

public:
    explicit SheetsTest(WindowTestHome &home) : m_home(home) {}

private:
    WindowTestHome &m_home;
    QString m_tools;
    MobileDeviceService *m_devices = nullptr;
    AppState *m_state = nullptr;
    std::unique_ptr<LoadedWindow> m_window;
    QHttpServer m_server;
    quint16 m_port = 0;
    QJsonObject m_lastFeedback;

    NewBackupViewModel *flow() const { return m_state->newBackup(); }

    void touch(const QString &name) const
    {
        QFile file(m_tools + QLatin1Char('/') + name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    void untouch(const QString &name) const { QFile::remove(m_tools + QLatin1Char('/') + name); }

    // The visible item with this objectName, looking into the popups too.
    QQuickItem *visibleItem(const QString &name) const
    {
        for (QObject *object : m_window->findAll(name))
            if (auto *item = qobject_cast<QQuickItem *>(object); item && item->isVisible())
                return item;
        return nullptr;
    }
    // A sheet (a popup, not an item) is open.
    bool popupShown(const QString &name) const
    {
        QObject *popup = m_window->window()->findChild<QObject *>(name);
        return popup && popup->property("visible").toBool();
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = visibleItem(name);
        return item ? item->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
    }
    void click(const QString &name) const
    {
        QQuickItem *item = visibleItem(name);
        QVERIFY2(item, qPrintable(name + QStringLiteral(" is not shown")));
        QVERIFY2(item->isEnabled(), qPrintable(name + QStringLiteral(" is disabled")));
        QVERIFY(QMetaObject::invokeMethod(item, "clicked"));
    }
    bool waitForVisible(const QString &name, int timeout = 20000) const
    {
        return QTest::qWaitFor([&] { return visibleItem(name) != nullptr; }, timeout);
    }
    bool waitForPhase(NewBackupViewModel::Phase phase, int timeout = 30000) const
    {
        return QTest::qWaitFor([&] { return flow()->phase() == phase; }, timeout);
    }

    // Every accessible button and static text below the window has a name.
    void checkAccessibleNames() const
    {
        QStringList unnamed;
        walkAccessible(QAccessible::queryAccessibleInterface(m_window->window()),
                       [&](QAccessibleInterface *node) {
                           const QAccessible::Role role = node->role();
                           if ((role == QAccessible::Button || role == QAccessible::RadioButton ||
                                role == QAccessible::CheckBox) &&
                               node->text(QAccessible::Name).isEmpty() && !node->state().invisible)
                               unnamed.append(QString::number(int(role)));
                       });
        QVERIFY2(unnamed.isEmpty(),
                 qPrintable(QStringLiteral("unnamed controls of roles ") + unnamed.join(u' ')));
    }
    // Some accessible node carries this name.
    bool accessibleNameShown(const QString &name) const
    {
        bool found = false;
        walkAccessible(QAccessible::queryAccessibleInterface(m_window->window()),
                       [&](QAccessibleInterface *node) {
                           if (node->text(QAccessible::Name) == name)
                               found = true;
                       });
        return found;
    }

    // The first item with that objectName below `root` that is shown.
    static QQuickItem *shownBelow(QQuickItem *root, const QString &name)
    {
        return LoadedWindow::shownIn(root, name).value(0);
    }
    // A spinner is shown at its size, runs, and its arc turns.
    void checkSpinnerTurns(const QString &name, qreal size) const
    {
        QQuickItem *spinner = visibleItem(name);
        QVERIFY2(spinner, qPrintable(name + QStringLiteral(" is not shown")));
        QCOMPARE(spinner->width(), size);
        QCOMPARE(spinner->height(), size);
        QVERIFY(spinner->property("running").toBool());
        QQuickItem *arc = shownBelow(spinner, QStringLiteral("spinnerArc"));
        QVERIFY(arc);
        QCOMPARE(arc->width(), size);
        const qreal start = arc->rotation();
        QTRY_VERIFY_WITH_TIMEOUT(!qFuzzyCompare(arc->rotation(), start), 2000);
    }
    // Steps below `activeStep` of the shown setup card show a checkmark in their circle; the
    // others show their number and no checkmark.
    void checkDoneSteps(QQuickItem *screen, int activeStep) const
    {
        QQuickItem *card = shownBelow(screen, QStringLiteral("setupStepsCard"));
        QVERIFY(card);
        for (int number = 1; number <= 3; ++number) {
            QQuickItem *step = shownBelow(card, QStringLiteral("stepLine%1").arg(number));
            QVERIFY(step);
            QQuickItem *circle = shownBelow(step, QStringLiteral("stepCircle"));
            QVERIFY(circle);
            QQuickItem *check = shownBelow(step, QStringLiteral("stepCheckmark"));
            QCOMPARE(check != nullptr, number < activeStep);
            if (check) {
                QVERIFY(check->inherits("QQuickShape"));
                QVERIFY(check->width() >= 10);
                QVERIFY(LoadedWindow::sceneRect(circle).contains(LoadedWindow::sceneRect(check)));
            }
        }
    }

    // The picker's device row lies whole inside its card and the sheet, under the title, and its
    // radio mark is a checked circle.
    void checkPickerFits() const
    {
        QQuickItem *row = visibleItem(QStringLiteral("deviceRow"));
        QQuickItem *card = visibleItem(QStringLiteral("deviceCard"));
        QQuickItem *stack = visibleItem(QStringLiteral("phaseStack"));
        QQuickItem *title = visibleItem(QStringLiteral("pickerTitle"));
        QVERIFY(row && card && stack && title);
        QTRY_VERIFY(LoadedWindow::sceneRect(card).contains(LoadedWindow::sceneRect(row)));
        QVERIFY(LoadedWindow::sceneRect(stack).contains(LoadedWindow::sceneRect(card)));
        QCOMPARE(row->height(), row->implicitHeight());
        QVERIFY(LoadedWindow::sceneRect(card).top() > LoadedWindow::sceneRect(title).bottom());
        // The gap under the title is the layout's, not the rest of the sheet's height.
        QVERIFY(LoadedWindow::sceneRect(card).top() - LoadedWindow::sceneRect(title).bottom() <= 24);
        for (const char *name : {"deviceName", "deviceDetail", "trustBadge"}) {
            QQuickItem *part = shownBelow(row, QLatin1String(name));
            QVERIFY2(part, name);
            QVERIFY2(LoadedWindow::sceneRect(row).contains(LoadedWindow::sceneRect(part)), name);
        }
        QQuickItem *mark = shownBelow(row, QStringLiteral("radioMark"));
        QVERIFY(mark);
        QVERIFY(mark->property("checked").toBool());
        QCOMPARE(mark->width(), 16.0);
        QQuickItem *ring = shownBelow(mark, QStringLiteral("radioRing"));
        QVERIFY(ring);
        QCOMPARE(ring->property("radius").toReal(), ring->width() / 2); // a circle, not a tick
        QVERIFY(shownBelow(mark, QStringLiteral("radioDot")));
    }

private slots:
    void initTestCase()
    {
        QAccessible::setActive(true);
        preferences::setHasSeenWelcome(true);
        qputenv("QUORLIN_SIMULATED_IPHONE_PACE", "0");
        m_tools = m_home.path(QStringLiteral("simulated-iphone"));
        QProcess prepare;
        prepare.start(QStringLiteral(QUORLIN_SOURCE_DIR "/resources/simulated-iphone/prepare"),
                      {m_tools, QStringLiteral(QUORLIN_CLI_PATH)});
        QVERIFY(prepare.waitForFinished(60000));
        QCOMPARE(prepare.exitCode(), 0);

        sample::writeSampleSnapshot(backupsFolder());
        // The program's device service plays the simulated iPhone.
        qputenv("QUORLIN_DEVICE_TOOLS", QFile::encodeName(m_tools));

        m_server.route(QStringLiteral("/feedback"), [this](const QHttpServerRequest &request) {
            m_lastFeedback = QJsonDocument::fromJson(request.body()).object();
            return QHttpServerResponse(QByteArray("application/json"), QByteArray(R"({"ok": true})"));
        });
        m_port = quint16(m_server.listen(QHostAddress::LocalHost));
        QVERIFY(m_port != 0);

        m_window = std::make_unique<LoadedWindow>();
        QVERIFY(m_window->window());
        m_state = &m_window->state();
        m_devices = &m_window->program().devices();
        QCOMPARE(m_devices->toolsFolder(), m_tools);
        m_devices->setRetryWait(0ms);
        flow()->setPollInterval(20ms);
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        m_state->startUp();
        QVERIFY(QTest::qWaitFor([&] { return m_state->selectedBackup().has_value(); }, 20000));
    }

    void cleanup()
    {
        const QStringList failures = QmlWarningCollector::instance().takeFailures();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase() { m_window.reset(); }

    void backupFromScanningToTheNewSnapshot()
    {
        touch(QStringLiteral("unplugged"));
        flow()->setWindowVisible(true);
        QVERIFY(waitForVisible(QStringLiteral("scanningView")));
        QVERIFY(accessibleNameShown(QStringLiteral("Connect your iPhone")));
        QCOMPARE(textOf(QStringLiteral("scanningText")), QStringLiteral("Scanning for devices…"));
        QVERIFY(accessibleNameShown(QStringLiteral("Connect via USB. Plug your iPhone into this computer.")));
        checkSpinnerTurns(QStringLiteral("scanningSpinner"), 16);
        checkDoneSteps(visibleItem(QStringLiteral("scanningView")), 1);
        // The screen sits at the top of the sheet at its own height, not spread over it.
        QQuickItem *scanning = visibleItem(QStringLiteral("scanningView"));
        QQuickItem *stack = visibleItem(QStringLiteral("phaseStack"));
        QVERIFY(stack);
        QCOMPARE(LoadedWindow::sceneRect(scanning).top(), LoadedWindow::sceneRect(stack).top());
        QCOMPARE(scanning->height(), scanning->implicitHeight());
        m_window->screenshot(QStringLiteral("new-backup-scanning"));

        untouch(QStringLiteral("unplugged"));
        QVERIFY(waitForPhase(NewBackupViewModel::Phase::Picking));
        QVERIFY(waitForVisible(QStringLiteral("devicePickerView")));
        QCOMPARE(textOf(QStringLiteral("pickerTitle")), QStringLiteral("Ready to back up"));
        QVERIFY(QTest::qWaitFor(
            [&] { return textOf(QStringLiteral("deviceName")) == QStringLiteral("Demo iPhone"); }, 10000));
        QCOMPARE(textOf(QStringLiteral("deviceDetail")), QStringLiteral("iPhone15,2 · iOS 17.5"));
        QCOMPARE(visibleItem(QStringLiteral("trustBadge"))->property("text").toString(),
                 QStringLiteral("Trusted"));
        QCOMPARE(flow()->selectedUDID(), std::optional<QString>(phoneUdid));
        QCOMPARE(textOf(QStringLiteral("startBackupButton")), QStringLiteral("Start Backup"));
        checkAccessibleNames();
        checkPickerFits();
        m_window->screenshot(QStringLiteral("new-backup-picking"));
        // At the window's smallest size the row still lies whole in the sheet.
        const QSize fullSize = m_window->window()->size();
        m_window->window()->resize(980, 600);
        QTRY_COMPARE(m_window->window()->height(), 600);
        checkPickerFits();
        m_window->screenshot(QStringLiteral("new-backup-picking-980x600"));
        // The help steps open under the disclosure, inside the sheet.
        click(QStringLiteral("helpDisclosureButton"));
        QQuickItem *help = visibleItem(QStringLiteral("helpDisclosure"));
        QVERIFY(help);
        QTRY_VERIFY(shownBelow(help, QStringLiteral("setupStepsCard")) &&
                    shownBelow(help, QStringLiteral("setupStepsCard"))->opacity() == 1.0);
        QQuickItem *steps = shownBelow(help, QStringLiteral("setupStepsCard"));
        QVERIFY(LoadedWindow::sceneRect(visibleItem(QStringLiteral("phaseStack")))
                    .contains(LoadedWindow::sceneRect(steps)));
        checkDoneSteps(help, 1);
        m_window->screenshot(QStringLiteral("new-backup-picking-help-980x600"));
        click(QStringLiteral("helpDisclosureButton"));
        QTRY_VERIFY(!shownBelow(help, QStringLiteral("setupStepsCard")));
        m_window->window()->resize(fullSize);
        QTRY_COMPARE(m_window->window()->size(), fullSize);

        touch(QStringLiteral("locked"));
        click(QStringLiteral("startBackupButton"));
        QVERIFY(waitForPhase(NewBackupViewModel::Phase::BackingUp));
        QVERIFY(waitForVisible(QStringLiteral("actionNeededBanner")));
        QCOMPARE(textOf(QStringLiteral("runningTitle")), QStringLiteral("Backing up Demo iPhone"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return textOf(QStringLiteral("actionNeededMessage")) ==
                       QStringLiteral("Enter your passcode on the iPhone to start the backup.");
            },
            20000));
        QVERIFY(!visibleItem(QStringLiteral("runningStatus"))); // the subtitle gives way to the banner
        QCOMPARE(textOf(QStringLiteral("cancelBackupButton")), QString()); // a link: its text is its label's
        click(QStringLiteral("showLogsButton"));
        QVERIFY(waitForVisible(QStringLiteral("liveLogView")));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return textOf(QStringLiteral("logText")).contains(QStringLiteral("Waiting for passcode"));
            },
            20000));
        checkAccessibleNames();
        m_window->screenshot(QStringLiteral("new-backup-passcode"));
        {
            // At the smallest window the open log either fits or scrolls; the cancel link stays in
            // the sheet.
            const QSize fullSize = m_window->window()->size();
            m_window->window()->resize(980, 600);
            QTRY_COMPARE(m_window->window()->height(), 600);
            QQuickItem *stack = visibleItem(QStringLiteral("phaseStack"));
            QQuickItem *cancel = visibleItem(QStringLiteral("cancelBackupButton"));
            QVERIFY(stack && cancel);
            QTRY_VERIFY(LoadedWindow::sceneRect(stack).contains(LoadedWindow::sceneRect(cancel)));
            m_window->screenshot(QStringLiteral("new-backup-passcode-980x600"));
            m_window->window()->resize(fullSize);
            QTRY_COMPARE(m_window->window()->size(), fullSize);
        }

        untouch(QStringLiteral("locked"));
        QVERIFY(QTest::qWaitFor([&] { return !flow()->windowVisible(); }, 60000));
        QVERIFY(QTest::qWaitFor([&] { return !popupShown(QStringLiteral("newBackupWindow")); }, 5000));
        QVERIFY(QTest::qWaitFor(
            [&] { return m_state->selectedBackup() && m_state->selectedBackup()->udid == phoneUdid; },
            30000));
        QCOMPARE(m_state->selectedBackup()->deviceName, QStringLiteral("Demo iPhone"));
        m_window->screenshot(QStringLiteral("new-backup-arrived"));
    }

    void failureOffersTryAgain()
    {
        qputenv("QUORLIN_SIMULATED_IPHONE", "error209");
        flow()->setWindowVisible(true);
        QVERIFY(waitForPhase(NewBackupViewModel::Phase::Picking));
        QVERIFY(waitForVisible(QStringLiteral("startBackupButton")));
        click(QStringLiteral("startBackupButton"));
        QVERIFY(waitForPhase(NewBackupViewModel::Phase::Failed, 60000));
        QVERIFY(waitForVisible(QStringLiteral("backupFailedView")));
        QVERIFY(accessibleNameShown(QStringLiteral("Backup failed")));
        QCOMPARE(textOf(QStringLiteral("failureMessage")), flow()->failureMessage());
        QVERIFY(!flow()->failureMessage().isEmpty());
        QCOMPARE(textOf(QStringLiteral("tryAgainButton")), QStringLiteral("Try Again"));
        m_window->screenshot(QStringLiteral("new-backup-failed"));

        qunsetenv("QUORLIN_SIMULATED_IPHONE");
        click(QStringLiteral("tryAgainButton"));
        QVERIFY(waitForPhase(NewBackupViewModel::Phase::Picking));
        QVERIFY(waitForVisible(QStringLiteral("devicePickerView")));
    }

    void cancelReturnsToDeviceChoice()
    {
        QVERIFY(flow()->windowVisible());
        touch(QStringLiteral("locked"));
        click(QStringLiteral("startBackupButton"));
        QVERIFY(waitForPhase(NewBackupViewModel::Phase::BackingUp));
        QVERIFY(waitForVisible(QStringLiteral("actionNeededBanner")));
        click(QStringLiteral("cancelBackupButton"));
        QVERIFY(QTest::qWaitFor(
            [&] {
                return flow()->phase() != NewBackupViewModel::Phase::BackingUp ||
                       (accessibleNameShown(QStringLiteral("Cancelling…")) &&
                        !visibleItem(QStringLiteral("cancelBackupButton"))->isEnabled());
            },
            20000));
        QVERIFY(waitForPhase(NewBackupViewModel::Phase::Picking));
        untouch(QStringLiteral("locked"));
        QVERIFY(waitForVisible(QStringLiteral("devicePickerView")));

        // Escape closes the sheet in every phase.
        QTest::keyClick(m_window->window(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !flow()->windowVisible(); }, 5000));
    }

    void pairingShowsTheStepsDoneSoFar()
    {
        qputenv("QUORLIN_SIMULATED_IPHONE", "untrusted");
        touch(QStringLiteral("trust-pending"));
        flow()->setWindowVisible(true);
        QVERIFY(waitForPhase(NewBackupViewModel::Phase::Picking));
        QVERIFY(QTest::qWaitFor(
            [&] {
                QQuickItem *badge = visibleItem(QStringLiteral("trustBadge"));
                return badge && badge->property("text").toString() == QStringLiteral("Not Trusted");
            },
            20000));
        checkPickerFits();
        m_window->screenshot(QStringLiteral("new-backup-picking-untrusted"));

        click(QStringLiteral("startBackupButton"));
        QVERIFY(waitForPhase(NewBackupViewModel::Phase::Pairing));
        QVERIFY(waitForVisible(QStringLiteral("pairingView")));
        QCOMPARE(textOf(QStringLiteral("pairingTitle")), QStringLiteral("Pairing with Demo iPhone"));
        checkSpinnerTurns(QStringLiteral("pairingSpinner"), 32);
        checkDoneSteps(visibleItem(QStringLiteral("pairingView")), 3);
        checkAccessibleNames();
        m_window->screenshot(QStringLiteral("new-backup-pairing"));

        untouch(QStringLiteral("trust-pending"));
        QVERIFY(QTest::qWaitFor([&] { return !flow()->windowVisible(); }, 60000));
        qunsetenv("QUORLIN_SIMULATED_IPHONE");
        QVERIFY(QTest::qWaitFor([&] { return !popupShown(QStringLiteral("newBackupWindow")); }, 5000));
    }

    // The finished-backup screen's check is a drawn tick in its green circle.
    void completedScreenShowsACheckmark()
    {
        // The flow closes the sheet when a run ends well, so the screen is shown on its own, on a
        // card the size of the sheet.
        QQmlComponent component(&m_window->engine());
        component.setData("import QtQuick\nimport Quorlin\n"
                          "Rectangle { width: 580; height: 300; color: palette.window\n"
                          "  BackupCompletedView { x: 32; y: 28; width: 516 } }",
                          QUrl());
        std::unique_ptr<QQuickItem> card(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(card, qPrintable(component.errorString()));
        card->setParentItem(m_window->window()->contentItem());
        QQuickItem *view = shownBelow(card.get(), QStringLiteral("backupCompletedView"));
        QVERIFY(view);
        QQuickItem *check = shownBelow(view, QStringLiteral("completedCheckmark"));
        QVERIFY(check);
        QVERIFY(check->inherits("QQuickShape"));
        QCOMPARE(check->width(), 44.0);
        QVERIFY(LoadedWindow::sceneRect(check->parentItem()).contains(LoadedWindow::sceneRect(check)));
        QCOMPARE(check->parentItem()->width(), 96.0);
        m_window->screenshot(QStringLiteral("new-backup-completed"));
    }

    // The picker's radio mark: a ring with a dot when chosen, an empty ring otherwise.
    void radioMarkShowsItsState_data()
    {
        QTest::addColumn<bool>("checked");
        QTest::newRow("chosen") << true;
        QTest::newRow("not chosen") << false;
    }
    void radioMarkShowsItsState()
    {
        QFETCH(bool, checked);
        QQmlComponent component(&m_window->engine());
        component.setData("import QtQuick\nimport Quorlin\nRadioMark {}", QUrl());
        std::unique_ptr<QQuickItem> mark(qobject_cast<QQuickItem *>(component.create()));
        QVERIFY2(mark, qPrintable(component.errorString()));
        mark->setParentItem(m_window->window()->contentItem());
        mark->setProperty("checked", checked);
        QCOMPARE(mark->width(), 16.0);
        QQuickItem *ring = shownBelow(mark.get(), QStringLiteral("radioRing"));
        QVERIFY(ring);
        QCOMPARE(ring->property("radius").toReal(), 8.0);
        QCOMPARE(shownBelow(mark.get(), QStringLiteral("radioDot")) != nullptr, checked);
        // Unchosen, the ring is an outline on white; chosen, a filled accent disc.
        const auto border = ring->property("border").value<QObject *>();
        QVERIFY(border);
        QCOMPARE(border->property("width").toReal() > 0, !checked);
        QCOMPARE(ring->property("color").value<QColor>() == QColor(Qt::white), !checked);
    }

    void passwordSheetShowsTheUnlockError()
    {
        const QString folder =
            backupsFolder() + QStringLiteral("/00008030-00ENCRYPTED0001/2025-01-01_10-00-00");
        sample::SnapshotBuilder builder(folder);
        builder.setEncrypted(true);
        builder.write();
        m_state->refresh();
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const BackupInfo &backup : m_state->backups())
                    if (backup.location == folder)
                        return true;
                return false;
            },
            20000));
        m_state->selectBackup(folder);
        QVERIFY(QTest::qWaitFor([&] { return m_state->unlockPrompt()->isVisible(); }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return popupShown(QStringLiteral("backupPasswordPrompt")); }, 5000));
        QVERIFY(!visibleItem(QStringLiteral("unlockButton"))->isEnabled()); // no password yet

        QQuickItem *field = visibleItem(QStringLiteral("passwordField"));
        QVERIFY(field);
        field->setProperty("text", QStringLiteral("hunter2"));
        QVERIFY(visibleItem(QStringLiteral("unlockButton"))->isEnabled());
        // The check runs in the background, and may end before the click returns; what the sheet
        // showed while it ran is noted as the check starts.
        QString checking;
        const QMetaObject::Connection watch =
            connect(m_state->unlockPrompt(), &UnlockPrompt::isUnlockingChanged, this, [&] {
                if (m_state->unlockPrompt()->isUnlocking())
                    checking = textOf(QStringLiteral("passwordChecking"));
            });
        click(QStringLiteral("unlockButton"));
        QVERIFY(
            QTest::qWaitFor([&] { return visibleItem(QStringLiteral("passwordError")) != nullptr; }, 20000));
        disconnect(watch);
        QCOMPARE(checking, QStringLiteral("Checking password…"));
        QVERIFY(!visibleItem(QStringLiteral("passwordChecking")));
        QCOMPARE(textOf(QStringLiteral("passwordError")), m_state->unlockPrompt()->error());
        QCOMPARE(field->property("text").toString(), QStringLiteral("hunter2")); // the typed password stays
        checkAccessibleNames();
        m_window->screenshot(QStringLiteral("password-sheet"));

        click(QStringLiteral("passwordCancelButton"));
        QVERIFY(QTest::qWaitFor([&] { return !m_state->unlockPrompt()->isVisible(); }, 5000));
        QVERIFY(QTest::qWaitFor([&] { return !popupShown(QStringLiteral("backupPasswordPrompt")); }, 5000));
    }

    void feedbackIsSentWithALog()
    {
        APIClient client(QStringLiteral("http://127.0.0.1:%1").arg(m_port));
        FeedbackService service(client);
        FeedbackForms::create(nullptr, nullptr)->setService(service);

        QVERIFY(QMetaObject::invokeMethod(m_window->window(), "openFeedback",
                                          Q_ARG(QVariant, QVariant(QString()))));
        QVERIFY(waitForVisible(QStringLiteral("feedbackForm")));
        QObject *popup = m_window->window()->findChild<QObject *>(QStringLiteral("feedbackView"));
        QVERIFY(popup);
        QObject *form = popup->property("form").value<QObject *>();
        QVERIFY(form);
        QVERIFY(!visibleItem(QStringLiteral("feedbackSendButton"))->isEnabled());
        QVERIFY(QTest::qWaitFor(
            [&] { return !form->property("availableBackupLabels").toStringList().isEmpty(); }, 20000));

        // The attach menu is as wide as its widest backup label: none is cut short.
        click(QStringLiteral("attachLogButton"));
        auto *menu = m_window->window()->findChild<QObject *>(QStringLiteral("backupMenu"));
        QVERIFY(menu);
        QTRY_VERIFY(menu->property("opened").toBool());
        const QList<QObject *> entries = m_window->findAll(QStringLiteral("backupMenuItem"));
        QCOMPARE(entries.size(), form->property("availableBackupLabels").toStringList().size());
        const qreal menuWidth = menu->property("width").toReal();
        QVERIFY(menuWidth <= m_window->window()->width());
        for (QObject *object : entries) {
            auto *entry = qobject_cast<QQuickItem *>(object);
            QVERIFY(entry);
            const QString label = entry->property("text").toString();
            QVERIFY2(menuWidth >= entry->implicitWidth(), qPrintable(label));
            QVERIFY2(entry->width() >= entry->implicitWidth(), qPrintable(label));
            auto *text = entry->property("contentItem").value<QQuickItem *>();
            QVERIFY(text);
            QVERIFY2(!text->property("truncated").toBool(), qPrintable(label));
        }
        m_window->screenshot(QStringLiteral("feedback-attach-menu"));
        QVERIFY(QMetaObject::invokeMethod(menu, "close"));
        QTRY_VERIFY(!menu->property("visible").toBool());
        QVERIFY(popupShown(QStringLiteral("feedbackView")));

        visibleItem(QStringLiteral("feedbackEmail"))->setProperty("text", QStringLiteral("ann@example.com"));
        form->setProperty("email", QStringLiteral("ann@example.com"));
        visibleItem(QStringLiteral("feedbackMessage"))
            ->setProperty("text", QStringLiteral("The backup was slow."));
        const QStringList labels = form->property("availableBackupLabels").toStringList();
        const int demo = int(labels.indexOf(QRegularExpression(QStringLiteral("^Demo iPhone .*"))));
        QVERIFY2(demo >= 0, qPrintable(labels.join(u'\n')));
        form->setProperty("selectedBackupIndex", demo);
        QVERIFY(waitForVisible(QStringLiteral("attachedLog")));
        QCOMPARE(textOf(QStringLiteral("attachedBackupLabel")), labels[demo]);
        checkAccessibleNames();
        m_window->screenshot(QStringLiteral("feedback-sheet"));

        click(QStringLiteral("feedbackSendButton"));
        QVERIFY(waitForVisible(QStringLiteral("feedbackThanks")));
        QCOMPARE(textOf(QStringLiteral("thanksDetail")),
                 QStringLiteral("We'll get back to you at ann@example.com"));
        QCOMPARE(m_lastFeedback.value(QStringLiteral("message")).toString(),
                 QStringLiteral("The backup was slow."));
        QVERIFY(m_lastFeedback.value(QStringLiteral("log_filename"))
                    .toString()
                    .startsWith(QStringLiteral("backup-Demo_iPhone-")));
        const QByteArray log = QByteArray::fromBase64(
            m_lastFeedback.value(QStringLiteral("log_content_b64")).toString().toLatin1());
        QVERIFY(log.contains("Backup Successful."));
        m_window->screenshot(QStringLiteral("feedback-thanks"));

        click(QStringLiteral("feedbackDoneButton"));
        QVERIFY(QTest::qWaitFor([&] { return !popupShown(QStringLiteral("feedbackView")); }, 5000));
    }

    void settingsShowSizesAndClearTheCache()
    {
        auto *settings = m_window->window()->findChild<QQuickWindow *>(QStringLiteral("settingsWindow"));
        if (!settings)
            for (QObject *object : m_window->engine().rootObjects().first()->findChildren<QObject *>())
                if (object->objectName() == QLatin1String("settingsWindow"))
                    settings = qobject_cast<QQuickWindow *>(object);
        QVERIFY(settings);
        settings->show();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        const auto inSettings = [settings](const char *name) {
            return LoadedWindow::descendants(settings->contentItem(), QLatin1String(name)).value(0);
        };
        auto *storageTab = inSettings("storageTabButton");
        QVERIFY(storageTab);
        // A tab turns on the pointer's release, not on its clicked signal.
        QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier, LoadedWindow::centreOf(storageTab));
        auto *backups = inSettings("backupsSize");
        auto *cache = inSettings("cacheSize");
        QVERIFY(backups && cache);
        const auto ready = [&] {
            return backups->property("text").toString() != QLatin1String("calculating...") &&
                   cache->property("text").toString() != QLatin1String("calculating...");
        };
        QVERIFY(QTest::qWaitFor(ready, 20000));
        // The sample and the simulated phone's snapshot: some hundred kilobytes.
        const QString backupsText = backups->property("text").toString();
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9.,]+ (kB|MB)$")).match(backupsText).hasMatch(),
                 qPrintable(backupsText));
        if (const QString folder = qEnvironmentVariable("QUORLIN_SCREENSHOT_DIR"); !folder.isEmpty())
            settings->grabWindow().save(QDir(folder).filePath(QStringLiteral("settings-storage.png")));

        QFile cached(cacheFolder() + QStringLiteral("/leftover.bin"));
        QVERIFY(cached.open(QIODevice::WriteOnly));
        cached.write(QByteArray(1 << 16, 'x'));
        cached.close();
        auto *clear = inSettings("clearCacheButton");
        QVERIFY(clear);
        QVERIFY(QMetaObject::invokeMethod(clear, "clicked"));
        QVERIFY(QTest::qWaitFor([&] { return !QFile::exists(cached.fileName()) && ready(); }, 20000));

        auto *aboutTab = inSettings("aboutTabButton");
        QVERIFY(aboutTab);
        QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier, LoadedWindow::centreOf(aboutTab));
        auto *version = inSettings("aboutVersion");
        QVERIFY(version);
        QVERIFY(
            version->property("text").toString().startsWith(QStringLiteral("Version " QUORLIN_VERSION " (")));
        settings->close();
    }
};

QUORLIN_WINDOW_TEST_MAIN(SheetsTest)
#include "tst_sheets.moc"
