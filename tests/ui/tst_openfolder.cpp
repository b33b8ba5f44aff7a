#include "windowharness.h"

#include "app/backuplistmodel.h"
#include "app/filemanager.h"

#include <QQueue>
#include <QRegularExpression>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

const QString foreignUdid = QStringLiteral("00008120-00CC00DD00EE00FF");

// What the folder chooser was asked, and what the file manager was asked to show.
struct FolderChooser {
    QStringList titles;
    QStringList revealed;
};

} // namespace

// File › Open Backup Folder… in the real window: the chooser's folder is listed read-only.
class OpenFolderTest : public QObject {
    Q_OBJECT

public:
    explicit OpenFolderTest(WindowTestHome &home) : m_home(home) {}

private:
    WindowTestHome &m_home;
    FolderChooser m_chooser;
    std::unique_ptr<LoadedWindow> m_window;
    QString m_sample, m_target, m_foreign;

    AppState &state() const { return m_window->state(); }

    // Chooses through the window's folder dialog as a user would; nothing chosen is a cancel.
    void chooseFolder(const std::optional<QString> &answer)
    {
        auto *action = m_window->find<QObject>(QStringLiteral("openBackupFolderAction"));
        QVERIFY(action);
        QMetaObject::invokeMethod(action, "trigger");
        QObject *dialog = m_window->find<QObject>(QStringLiteral("openBackupFolderDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("visible").toBool());
        m_chooser.titles.append(dialog->property("title").toString());
        if (answer) {
            dialog->setProperty("selectedFolder", QUrl::fromLocalFile(*answer));
            QMetaObject::invokeMethod(dialog, "accept");
        } else {
            QMetaObject::invokeMethod(dialog, "reject");
        }
        QTRY_VERIFY(!dialog->property("visible").toBool());
    }

    QQuickItem *snapshotRowAt(const QString &location) const
    {
        for (QQuickItem *row : LoadedWindow::descendants(
                 m_window->find<QQuickItem>(QStringLiteral("backupList")), QStringLiteral("snapshotRow"))) {
            if (row->isVisible() && row->property("location").toString() == location)
                return row;
        }
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QAccessible::setActive(true);
        m_sample = sample::writeSampleSnapshot(backupsFolder());
        // idevicebackup2's target folder: one <udid> snapshot, older than the sample.
        m_target = m_home.path(QStringLiteral("idevicebackup2 target"));
        sample::SnapshotBuilder builder(m_target + QLatin1Char('/') + foreignUdid);
        sample::DeviceValues device;
        device.udid = foreignUdid;
        device.deviceName = QStringLiteral("Old iPhone");
        device.lastBackupDate = QDateTime(QDate(2023, 6, 1), QTime(10, 0), Qt::UTC);
        builder.setDevice(device);
        builder.write();
        m_foreign = QFileInfo(builder.folder()).canonicalFilePath();
        m_target = QFileInfo(m_target).canonicalFilePath();
        QDir().mkpath(m_home.path(QStringLiteral("holiday photos")));

        m_window = std::make_unique<LoadedWindow>();
        m_window->program().fileManager().setRevealer(
            [this](const QString &path) { m_chooser.revealed.append(path); });
        QVERIFY(m_window->window());
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
        QTRY_COMPARE(state().backups().size(), 1);
    }

    void init()
    {
        // Messages logged while a test runs reach the test log, not the harness's collector.
        QTest::failOnWarning(QRegularExpression(
            QStringLiteral("\\.qml:|Binding loop|TypeError|ReferenceError|no icon for the symbol")));
    }

    void cleanup()
    {
        const QStringList failures = QmlWarningCollector::instance().takeFailures();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase() { m_window.reset(); }

    void cancellingTheChooserChangesNothing()
    {
        chooseFolder(std::nullopt);
        QCOMPARE(m_chooser.titles.value(0), QStringLiteral("Open Backup Folder"));
        QTest::qWait(0);
        QCOMPARE(state().backups().size(), 1);
        QCOMPARE(state().openFolderError(), QString());
        QVERIFY(
            !m_window->find<QObject>(QStringLiteral("openFolderErrorDialog"))->property("visible").toBool());
    }

    void aFolderWithoutBackupsShowsTheError()
    {
        const QString photos = m_home.path(QStringLiteral("holiday photos"));
        chooseFolder(photos);
        auto *dialog = m_window->find<QObject>(QStringLiteral("openFolderErrorDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        const QString text =
            m_window->find<QObject>(QStringLiteral("openFolderErrorText"))->property("text").toString();
        QCOMPARE(text, QStringLiteral("No iPhone backup was found in \u201c%1\u201d.").arg(photos));
        m_window->screenshot(QStringLiteral("open-folder-error"));

        // Reachable by name for a screen reader, and closed by its button.
        QStringList names;
        walkAccessible(QAccessible::queryAccessibleInterface(m_window->window()),
                       [&](QAccessibleInterface *node) { names.append(node->text(QAccessible::Name)); });
        QVERIFY(names.contains(QStringLiteral("Close")));
        QVERIFY(names.contains(text));
        m_window->click(m_window->find<QQuickItem>(QStringLiteral("openFolderErrorCloseButton")));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QCOMPARE(state().openFolderError(), QString());
        QCOMPARE(state().backups().size(), 1);
        QCOMPARE(preferences::openedBackupFolders(), QStringList());
    }

    void anOpenedFolderIsListedUnderItsDeviceReadOnly()
    {
        chooseFolder(m_target);
        QTRY_COMPARE(state().backups().size(), 2);
        QTRY_COMPARE(state().selectedBackup() ? state().selectedBackup()->location : QString(), m_foreign);
        QCOMPARE(preferences::openedBackupFolders(), QStringList{m_target});
        // Its own device header, then its snapshot.
        QCOMPARE(state().backupList()->rowCount(), 4);

        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = snapshotRowAt(m_foreign)));
        QVERIFY(row->property("isReadOnly").toBool());
        QVERIFY(row->property("isSelected").toBool());
        QTest::mouseMove(m_window->window(), LoadedWindow::centreOf(row));
        auto *reveal = LoadedWindow::descendants(row, QStringLiteral("revealButton")).value(0);
        auto *trash = LoadedWindow::descendants(row, QStringLiteral("deleteButton")).value(0);
        QVERIFY(reveal && trash);
        auto *actions = LoadedWindow::descendants(row, QStringLiteral("hoverActions")).value(0);
        QVERIFY(actions);
        QTRY_VERIFY(actions->isVisible() && qFuzzyCompare(actions->opacity(), 1.0));
        QVERIFY(reveal->isVisible());
        QVERIFY(!trash->isVisible());
        // The one button lies over the row's end, inside it, and the date stays whole.
        const QRectF rowRect(row->mapToScene(QPointF(0, 0)), row->size());
        QVERIFY(rowRect.contains(QRectF(reveal->mapToScene(QPointF(0, 0)), reveal->size())));
        auto *title = LoadedWindow::descendants(row, QStringLiteral("snapshotTitle")).value(0);
        QVERIFY(title);
        QVERIFY(!title->property("truncated").toBool());
        QCOMPARE(title->width(), title->implicitWidth());
        m_window->screenshot(QStringLiteral("opened-folder"));
        // "Show in file manager" stays for a folder Quorlin only reads.
        m_window->click(reveal);
        QTRY_COMPARE(m_chooser.revealed, QStringList{m_foreign});
        QVERIFY(
            !m_window->find<QObject>(QStringLiteral("openFolderErrorDialog"))->property("visible").toBool());
    }
};

QUORLIN_WINDOW_TEST_MAIN(OpenFolderTest)
#include "tst_openfolder.moc"
