#include "windowharness.h"

#include "app/backuplistmodel.h"
#include "app/backupspacecheck.h"
#include "app/chatdetailviewmodel.h"
#include "app/chatlistmodel.h"
#include "app/conversationdatefilter.h"
#include "app/conversationsearch.h"
#include "app/exportallcontroller.h"
#include "app/feedbackforms.h"
#include "app/filemanager.h"
#include "app/messagelistmodel.h"
#include "app/messagesearchmodel.h"
#include "app/newbackupviewmodel.h"
#include "app/settingsviewmodel.h"
#include "app/updaterservice.h"
#include "device/backupprogress.h"
#include "support/preferences.h"
#include "ui/mediasupport.h"

#include <QSignalSpy>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

const QString secondUdid = QStringLiteral("00008030-00AA11BB22CC33DD");

// A snapshot of the second phone, older than the sample: damaged (no Manifest.db) or encrypted.
QString writeOlderSnapshot(const QString &name, const QDateTime &date, bool damaged, bool encrypted)
{
    const QString folder = backupsFolder() + QLatin1Char('/') + secondUdid + QLatin1Char('/') + name;
    sample::SnapshotBuilder builder(folder);
    sample::DeviceValues device;
    device.udid = secondUdid;
    device.deviceName = QStringLiteral("Work iPhone");
    device.lastBackupDate = date;
    builder.setDevice(device);
    builder.setEncrypted(encrypted);
    builder.setWriteManifestDb(!damaged);
    builder.write();
    return folder;
}

QStringList column(const QAbstractItemModel *model, const char *role)
{
    const int key = model->roleNames().key(role, -1);
    QStringList values;
    for (int row = 0; row < model->rowCount(); ++row)
        values.append(model->index(row, 0).data(key).toString());
    return values;
}

} // namespace

// Starts the real QML module on fixture snapshots in a temporary home and walks the main window.
class StartupTest : public QObject {
    Q_OBJECT

public:
    explicit StartupTest(WindowTestHome &home) : m_home(home) {}

private:
    WindowTestHome &m_home;
    std::unique_ptr<LoadedWindow> m_window;
    QString m_sample, m_damaged, m_encrypted;

    AppState &state() const { return m_window->state(); }
    QQuickItem *item(const QString &name) const { return m_window->find<QQuickItem>(name); }

    QList<QQuickItem *> rowsOf(const QString &listName, const QString &rowName) const
    {
        QList<QQuickItem *> rows;
        auto *list = item(listName);
        if (!list)
            return rows;
        for (QQuickItem *row : LoadedWindow::descendants(list, rowName)) {
            if (row->isVisible())
                rows.append(row);
        }
        return rows;
    }

    QQuickItem *chatRowTitled(const QString &title) const
    {
        for (QQuickItem *row : rowsOf(QStringLiteral("chatList"), QStringLiteral("chatListRow"))) {
            if (row->property("title").toString() == title)
                return row;
        }
        return nullptr;
    }

    QQuickItem *snapshotRowAt(const QString &location) const
    {
        for (QQuickItem *row : rowsOf(QStringLiteral("backupList"), QStringLiteral("snapshotRow"))) {
            if (row->property("location").toString() == location)
                return row;
        }
        return nullptr;
    }

    // The row's Show in file manager and Delete buttons have faded in fully.
    static bool hoverActionsShown(QQuickItem *row)
    {
        QQuickItem *actions = LoadedWindow::descendants(row, QStringLiteral("hoverActions")).value(0);
        return actions && actions->isVisible() && qFuzzyCompare(actions->opacity(), 1.0);
    }

    void selectBackupAndSettle(const QString &location)
    {
        state().selectBackup(location);
        QTRY_COMPARE(state().selectedBackup() ? state().selectedBackup()->location : QString(), location);
    }

private slots:
    void initTestCase()
    {
        QAccessible::setActive(true);
        m_sample = sample::writeSampleSnapshot(backupsFolder());
        m_damaged = writeOlderSnapshot(QStringLiteral("2024-01-10_09-00-00"),
                                       QDateTime(QDate(2024, 1, 10), QTime(9, 0), Qt::UTC), true, false);
        m_encrypted = writeOlderSnapshot(QStringLiteral("2024-02-20_09-00-00"),
                                         QDateTime(QDate(2024, 2, 20), QTime(9, 0), Qt::UTC), false, true);
        m_window = std::make_unique<LoadedWindow>();
        QVERIFY(m_window->window());
        QVERIFY(QTest::qWaitForWindowExposed(m_window->window()));
    }

    void cleanup()
    {
        const QStringList failures = QmlWarningCollector::instance().takeFailures();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase() { m_window.reset(); }

    // What the views reach by type name is the program's own object, not one QML made itself.
    void qmlSingletonsAreTheProgramsObjects_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("name");
        QTest::newRow("state") << QStringLiteral("Quorlin.State") << QStringLiteral("AppState");
        QTest::newRow("updater") << QStringLiteral("Quorlin.State") << QStringLiteral("Updater");
        QTest::newRow("settings") << QStringLiteral("Quorlin.State") << QStringLiteral("SettingsViewModel");
        QTest::newRow("feedback") << QStringLiteral("Quorlin.State") << QStringLiteral("FeedbackForms");
        QTest::newRow("space check") << QStringLiteral("Quorlin.State") << QStringLiteral("BackupSpaceCheck");
        QTest::newRow("files") << QStringLiteral("Quorlin.State") << QStringLiteral("FileManager");
        QTest::newRow("media") << QStringLiteral("Quorlin") << QStringLiteral("Media");
        QTest::newRow("theme") << QStringLiteral("Quorlin") << QStringLiteral("Theme");
    }
    void qmlSingletonsAreTheProgramsObjects()
    {
        QFETCH(QString, uri);
        QFETCH(QString, name);
        const int type = qmlTypeId(qPrintable(uri), 1, 0, qPrintable(name));
        QVERIFY2(type >= 0, qPrintable(name));
        QObject *seen = m_window->engine().singletonInstance<QObject *>(type);
        QVERIFY(seen);
        const QHash<QString, QObject *> made{
            {QStringLiteral("AppState"), &m_window->state()},
            {QStringLiteral("Updater"), &m_window->program().updater()},
            {QStringLiteral("SettingsViewModel"), &m_window->program().settings()},
            {QStringLiteral("FeedbackForms"), &m_window->program().feedbackForms()},
            {QStringLiteral("BackupSpaceCheck"), &m_window->program().spaceCheck()},
            {QStringLiteral("FileManager"), &m_window->program().fileManager()},
            {QStringLiteral("Media"), &m_window->program().media()},
            {QStringLiteral("Theme"), &m_window->program().theme()},
        };
        QCOMPARE(seen, made.value(name));
    }

    void windowHasTheDesignedFrame()
    {
        QQuickWindow *window = m_window->window();
        QCOMPARE(window->title(), QStringLiteral("Quorlin"));
        QVERIFY(window->minimumWidth() >= 980);
        QVERIFY(window->minimumHeight() >= 600);
        QCOMPARE(item(QStringLiteral("devicesListView"))->width(), 260.0);
        const qreal chatWidth = item(QStringLiteral("chatListView"))->width();
        QVERIFY2(chatWidth >= 260 && chatWidth <= 320, qPrintable(QString::number(chatWidth)));
        QVERIFY(item(QStringLiteral("detailColumn"))->width() >= 480);
        QCOMPARE(item(QStringLiteral("newBackupButton"))->property("text").toString(),
                 QStringLiteral("New Backup"));
    }

    void sidebarListsTheSnapshotsAndSelectsTheNewest()
    {
        // Start-up refreshes devices, then backups, and opens the newest snapshot.
        QTRY_COMPARE(state().backupList()->rowCount(), 5);
        QCOMPARE(column(state().backupList(), "kind"),
                 (QStringList{QStringLiteral("device"), QStringLiteral("snapshot"), QStringLiteral("device"),
                              QStringLiteral("snapshot"), QStringLiteral("snapshot")}));
        QCOMPARE(column(state().backupList(), "deviceName").first(), QStringLiteral("Sample iPhone"));
        QTRY_VERIFY(state().selectedBackup().has_value());
        QCOMPARE(state().selectedBackup()->location, m_sample);
        QTRY_VERIFY(snapshotRowAt(m_sample));
        QVERIFY(snapshotRowAt(m_sample)->property("isSelected").toBool());
        QCOMPARE(item(QStringLiteral("backupList"))->property("currentIndex").toInt(), 1);
        QVERIFY(!item(QStringLiteral("noBackupsText"))->isVisible());
        // The list builds its rows on its next layout pass, which a busy machine may delay.
        QTRY_COMPARE(rowsOf(QStringLiteral("backupList"), QStringLiteral("deviceHeaderRow")).size(), 2);
    }

    void chatListShowsTheConversations()
    {
        QTRY_COMPARE(state().chatColumn(), AppState::ChatColumn::Chats);
        // The three conversations, then the texts that no conversation links to.
        QTRY_COMPARE(state().chatList()->rowCount(), 4);
        QTRY_COMPARE(rowsOf(QStringLiteral("chatList"), QStringLiteral("chatListRow")).size(), 4);
        QQuickItem *group = chatRowTitled(QStringLiteral("Weekend Hikers"));
        QVERIFY(group);
        QVERIFY(group->property("isGroup").toBool());
        QVERIFY(item(QStringLiteral("chatSearchField"))->isVisible());
        QVERIFY(!item(QStringLiteral("chatColumnEmpty"))->isVisible());
        m_window->screenshot(QStringLiteral("main-window"));
    }

    // The sample's address book names its people; the General settings tab turns names off and
    // on again, and the list follows at once.
    void contactNamesShowAndCanBeTurnedOff()
    {
        QTRY_VERIFY(chatRowTitled(QStringLiteral("Maya Chen")));
        QVERIFY(chatRowTitled(QStringLiteral("Jordan Reyes")));
        QCOMPARE(chatRowTitled(QStringLiteral("Maya Chen"))->property("photoSource").toString().left(21),
                 QStringLiteral("image://contactphoto/"));

        auto *settings = m_window->find<QQuickWindow>(QStringLiteral("settingsWindow"));
        QVERIFY(settings);
        settings->show();
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        auto *toggle =
            LoadedWindow::descendants(settings->contentItem(), QLatin1String("contactNamesToggle")).value(0);
        QVERIFY(toggle);
        QVERIFY(toggle->property("checked").toBool());
        m_window->screenshot(QStringLiteral("settings-general"), settings);

        QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier, LoadedWindow::centreOf(toggle));
        QTRY_VERIFY(chatRowTitled(QStringLiteral("+14155550132")));
        QVERIFY(!chatRowTitled(QStringLiteral("Maya Chen")));
        QVERIFY(!preferences::showContactNames());

        QTest::mouseClick(settings, Qt::LeftButton, Qt::NoModifier, LoadedWindow::centreOf(toggle));
        QTRY_VERIFY(chatRowTitled(QStringLiteral("Maya Chen")));
        QVERIFY(preferences::showContactNames());
        settings->close();
        // The keys go back to the main window, as they do when a person closes the settings.
        m_window->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(m_window->window()));
    }

    void choosingAConversationShowsItInTheDetailColumn()
    {
        QQuickItem *row = chatRowTitled(QStringLiteral("Weekend Hikers"));
        QVERIFY(row);
        m_window->click(row);
        QTRY_VERIFY(state().selectedChat().has_value());
        QCOMPARE(state().selectedChat()->title(), QStringLiteral("Weekend Hikers"));
        QTRY_COMPARE(item(QStringLiteral("detailTitle"))->property("text").toString(),
                     QStringLiteral("Weekend Hikers"));
        QTRY_VERIFY(row->property("isSelected").toBool());
        QTRY_VERIFY(item(QStringLiteral("chatMessagesView"))->property("count").toInt() > 3);
        m_window->screenshot(QStringLiteral("group-conversation"));

        // The arrow keys move through the list.
        QTest::keyClick(m_window->window(), Qt::Key_Up);
        QTRY_VERIFY(state().selectedChat() &&
                    state().selectedChat()->title() != QStringLiteral("Weekend Hikers"));
        QTRY_VERIFY(item(QStringLiteral("chatMessagesView"))->property("count").toInt() > 10);
        QTRY_VERIFY(item(QStringLiteral("chatMessagesView"))->property("atYEnd").toBool());
        m_window->screenshot(QStringLiteral("conversation"));
        QTest::keyClick(m_window->window(), Qt::Key_Down);
        QTRY_COMPARE(state().selectedChat()->title(), QStringLiteral("Weekend Hikers"));
    }

    void searchNarrowsTheChatList()
    {
        auto *search = item(QStringLiteral("chatSearchField"));
        QVERIFY(search);
        // Ctrl+Shift+F focuses the search field.
        QTest::keyClick(m_window->window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(search->hasActiveFocus());
        m_window->type(QStringLiteral("HIKERS"));
        QCOMPARE(state().chatList()->searchText(), QStringLiteral("HIKERS"));
        QTRY_COMPARE(state().chatList()->rowCount(), 1);
        QTRY_COMPARE(rowsOf(QStringLiteral("chatList"), QStringLiteral("chatListRow")).size(), 1);
        m_window->screenshot(QStringLiteral("chat-search"));
        QVERIFY(!item(QStringLiteral("noChatsMatch"))->isVisible());

        m_window->type(QStringLiteral("zzz"));
        QTRY_COMPARE(state().chatList()->rowCount(), 0);
        // Nothing found says so, in plain text, whatever was typed.
        QTRY_VERIFY(item(QStringLiteral("noChatsMatch"))->isVisible());
        QCOMPARE(item(QStringLiteral("noChatsMatch"))->property("text").toString(),
                 QStringLiteral("No chats match “HIKERSzzz”"));
        m_window->screenshot(QStringLiteral("chat-search-nothing"));
        for (int i = 0; i < 9; ++i)
            QTest::keyClick(m_window->window(), Qt::Key_Backspace);
        QTRY_COMPARE(state().chatList()->rowCount(), 4);
        QCOMPARE(search->property("text").toString(), QString());
        QVERIFY(!item(QStringLiteral("noChatsMatch"))->isVisible());
        // Rows made again and reused by the search still read top to bottom.
        const auto rows = [this] {
            return readingOrderOf(item(QStringLiteral("chatList")), QStringLiteral("chatListRow"));
        };
        QTRY_VERIFY2(rows().size() == 4 && readsTopToBottom(rows()), qPrintable(QDebug::toString(rows())));
    }

    // The chat list's search finds messages in every conversation; choosing one opens its
    // conversation at that message, with the conversation search on it and a hiding range cleared.
    void searchFindsMessagesInEveryConversation()
    {
        auto *conversation =
            item(QStringLiteral("chatDetailView"))->property("viewModel").value<ChatDetailViewModel *>();
        QVERIFY(conversation);
        QQuickItem *maya = nullptr;
        QTRY_VERIFY((maya = chatRowTitled(QStringLiteral("Maya Chen"))));
        m_window->click(maya);
        QTRY_VERIFY(conversation->hasChat() && conversation->chatTitle() == QStringLiteral("Maya Chen"));
        // Only 2024 is shown: the 2022 message sought below is outside the range.
        conversation->dateFilter()->setRange(QDateTime(QDate(2024, 1, 1), QTime(0, 0)),
                                             conversation->dateFilter()->defaultTo());
        QVERIFY(conversation->dateFilter()->isActive());

        auto *search = item(QStringLiteral("chatSearchField"));
        QTest::keyClick(m_window->window(), Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_VERIFY(search->hasActiveFocus());
        m_window->type(QStringLiteral("mist trail"));
        QTRY_VERIFY(item(QStringLiteral("messagesSectionTitle"))->isVisible());
        MessageSearchModel *found = state().messageSearch();
        QTRY_COMPARE(found->count(), 1);
        QList<QQuickItem *> rows;
        QTRY_VERIFY(
            (rows = rowsOf(QStringLiteral("messageResults"), QStringLiteral("messageResultRow"))).size() ==
            1);
        QCOMPARE(rows[0]->property("chatTitle").toString(), QStringLiteral("Maya Chen"));
        QVERIFY(rows[0]->property("accessibleName").toString().contains(QStringLiteral("Maya Chen")));
        const QString snippet = LoadedWindow::descendants(rows[0], QStringLiteral("messageResultSnippet"))
                                    .value(0)
                                    ->property("text")
                                    .toString();
        QVERIFY2(snippet.contains(QStringLiteral("background-color")) &&
                     snippet.contains(QStringLiteral("Mist Trail")),
                 qPrintable(snippet));
        m_window->screenshot(QStringLiteral("chat-search-messages"));

        m_window->click(rows[0]);
        QTRY_COMPARE(conversation->search()->text(), QStringLiteral("mist trail"));
        QTRY_VERIFY(!conversation->dateFilter()->isActive());
        QTRY_COMPARE(conversation->search()->resultCount(), 1);
        const int row = conversation->search()->currentRow();
        QVERIFY(conversation->messages()
                    ->index(row, 0)
                    .data(MessageListModel::PlainTextRole)
                    .toString()
                    .contains(QStringLiteral("Mist Trail")));
        m_window->screenshot(QStringLiteral("chat-search-message-opened"));

        // A result in another conversation opens that one, with its match current.
        search->forceActiveFocus();
        QMetaObject::invokeMethod(search, "selectAll");
        m_window->type(QStringLiteral("trailhead"));
        QTRY_COMPARE(found->query(), QStringLiteral("trailhead"));
        QTRY_COMPARE(found->count(), 3);
        QTRY_VERIFY(
            (rows = rowsOf(QStringLiteral("messageResults"), QStringLiteral("messageResultRow"))).size() ==
            3);
        QCOMPARE(rows[0]->property("chatTitle").toString(), QStringLiteral("Weekend Hikers")); // newest first
        m_window->click(rows[0]);
        QTRY_COMPARE(state().selectedChat() ? state().selectedChat()->title() : QString(),
                     QStringLiteral("Weekend Hikers"));
        QTRY_VERIFY(conversation->hasChat() && conversation->chatTitle() == QStringLiteral("Weekend Hikers"));
        QTRY_COMPARE(conversation->search()->text(), QStringLiteral("trailhead"));
        QTRY_COMPARE(conversation->search()->counterText(), QStringLiteral("1 of 1"));

        search->forceActiveFocus();
        QMetaObject::invokeMethod(search, "selectAll");
        QTest::keyClick(m_window->window(), Qt::Key_Backspace);
        QTRY_VERIFY(!item(QStringLiteral("messagesSectionTitle"))->isVisible());
    }

    // File > Export All Conversations…: a format, a folder, then every conversation written into
    // it, with the summary in the sheet; a second run into the same folder rewrites nothing.
    void exportAllWritesEveryConversation()
    {
        selectBackupAndSettle(m_sample);
        QTRY_COMPARE(state().chatColumn(), AppState::ChatColumn::Chats);
        const QString folder = m_home.path(QStringLiteral("every conversation"));
        QVERIFY(QDir().mkpath(folder));
        auto *sheet = m_window->find<QObject>(QStringLiteral("exportAllView"));
        auto *controller = m_window->find<ExportAllController>(QStringLiteral("exportAllController"));
        QVERIFY(sheet && controller);
        for (int run = 0; run < 2; ++run) {
            // The folder chosen last time is where the dialog opens; accepting it exports there.
            preferences::setValue(preferences::lastSaveFolderKey, folder);
            QTest::keyClick(m_window->window(), Qt::Key_E, Qt::ControlModifier | Qt::ShiftModifier);
            QTRY_VERIFY(sheet->property("opened").toBool());
            QTRY_VERIFY(controller->canExport());
            if (run == 0)
                m_window->screenshot(QStringLiteral("export-all-sheet"));
            QSignalSpy finished(controller, &ExportAllController::finished);
            m_window->click(item(QStringLiteral("exportAllCard-txt")));
            QObject *dialog = m_window->find(QStringLiteral("exportAllFolderDialog"));
            QTRY_VERIFY(dialog->property("visible").toBool());
            QCOMPARE(dialog->property("currentFolder").toUrl(), QUrl::fromLocalFile(folder));
            QMetaObject::invokeMethod(dialog, "accept");
            QVERIFY(finished.wait(60000));
            QCOMPARE(finished.first().value(0).toBool(), true);
            QTRY_VERIFY(item(QStringLiteral("exportAllSummary"))->isVisible());
            const QString summary = item(QStringLiteral("exportAllSummary"))->property("text").toString();
            if (run == 0) {
                QVERIFY2(summary.startsWith(QStringLiteral("Exported ")) &&
                             summary.endsWith(QStringLiteral("0 unchanged.")),
                         qPrintable(summary));
                m_window->screenshot(QStringLiteral("export-all-done"));
            } else {
                QVERIFY2(summary.startsWith(QStringLiteral("Exported 0 conversations")), qPrintable(summary));
            }
            QVERIFY(item(QStringLiteral("exportAllRevealButton"))->isVisible());
            QMetaObject::invokeMethod(sheet, "close");
            QTRY_VERIFY(!sheet->property("visible").toBool());
        }
        for (const QString &title :
             {QStringLiteral("Weekend Hikers"), QStringLiteral("Maya Chen"), QStringLiteral("Jordan Reyes")})
            QVERIFY2(QFileInfo(folder + QLatin1Char('/') + title + QStringLiteral(".txt")).size() > 0,
                     qPrintable(title));
    }

    void damagedSelectionShowsThePanel()
    {
        QTRY_VERIFY(snapshotRowAt(m_damaged));
        m_window->click(snapshotRowAt(m_damaged));
        QTRY_COMPARE(state().selectedBackup() ? state().selectedBackup()->location : QString(), m_damaged);
        QTRY_COMPARE(state().chatColumn(), AppState::ChatColumn::Damaged);
        QTRY_VERIFY(item(QStringLiteral("damagedBackupPanel"))->isVisible());
        QVERIFY(item(QStringLiteral("deleteDamagedButton"))->isVisible());
        QVERIFY(item(QStringLiteral("contactSupportButton"))->isVisible());
        QVERIFY(!item(QStringLiteral("chatSearchField"))->isVisible());
        // The conversation chosen in the earlier backup is not shown under the damaged one.
        QVERIFY(!item(QStringLiteral("chatDetailView"))->isVisible());
        QVERIFY(item(QStringLiteral("detailColumnEmpty"))->isVisible());
        QVERIFY(LoadedWindow::descendants(snapshotRowAt(m_damaged), QStringLiteral("incompleteBadge"))
                    .first()
                    ->isVisible());
        m_window->screenshot(QStringLiteral("damaged-backup"));
    }

    // Under the pointer, selected or not, a snapshot's date stays whole: the buttons lie over the
    // row's end instead of taking width from it, and the "Incomplete" badge keeps its size.
    void snapshotTitlesStayWholeUnderThePointer()
    {
        auto *list = item(QStringLiteral("backupList"));
        QVERIFY(list);
        const QList<QQuickItem *> rows = rowsOf(QStringLiteral("backupList"), QStringLiteral("snapshotRow"));
        QCOMPARE(rows.size(), 3);
        bool sawSelected = false;
        bool sawBadge = false;
        for (QQuickItem *row : rows) {
            const QString location = row->property("location").toString();
            QCOMPARE(row->width(), list->width()); // the row at its normal width
            auto *title = LoadedWindow::descendants(row, QStringLiteral("snapshotTitle")).value(0);
            QVERIFY(title);
            const qreal restingWidth = title->width();
            QTest::mouseMove(m_window->window(), LoadedWindow::centreOf(row));
            QTRY_VERIFY2(hoverActionsShown(row), qPrintable(location));
            QVERIFY2(!title->property("truncated").toBool(), qPrintable(title->property("text").toString()));
            QCOMPARE(title->width(), title->implicitWidth());
            QCOMPARE(title->width(), restingWidth);
            QVERIFY(LoadedWindow::sceneRect(row).contains(LoadedWindow::sceneRect(title)));
            for (const char *name : {"revealButton", "deleteButton"}) {
                auto *button = LoadedWindow::descendants(row, QLatin1String(name)).value(0);
                QVERIFY2(button && button->isVisible() && button->isEnabled(), name);
                QVERIFY2(LoadedWindow::sceneRect(row).contains(LoadedWindow::sceneRect(button)), name);
            }
            auto *badge = LoadedWindow::descendants(row, QStringLiteral("incompleteBadge")).value(0);
            QVERIFY(badge);
            QCOMPARE(badge->isVisible(), location == m_damaged);
            if (badge->isVisible()) {
                sawBadge = true;
                QCOMPARE(badge->width(), badge->implicitWidth());
                QVERIFY(!badge->property("truncated").toBool());
                QVERIFY(LoadedWindow::sceneRect(row).contains(LoadedWindow::sceneRect(badge)));
            }
            if (row->property("isSelected").toBool()) {
                sawSelected = true;
                m_window->screenshot(QStringLiteral("snapshot-row-hovered-selected"));
            } else if (location == m_encrypted) {
                m_window->screenshot(QStringLiteral("snapshot-row-hovered"));
            }
        }
        QVERIFY(sawSelected);
        QVERIFY(sawBadge);
        // The pointer leaves the sidebar for the tests that follow.
        QTest::mouseMove(m_window->window(),
                         QPoint(m_window->window()->width() - 40, m_window->window()->height() / 2));
    }

    void encryptedSelectionAsksForThePassword()
    {
        QTRY_VERIFY(snapshotRowAt(m_encrypted));
        m_window->click(snapshotRowAt(m_encrypted));
        QTRY_VERIFY(state().unlockPrompt()->isVisible());
        QCOMPARE(state().unlockPrompt()->pendingBackup()->location, m_encrypted);
        QVERIFY(!state().isLoadingChats());
        QCOMPARE(state().chatList()->rowCount(), 0);
        state().cancelPasswordPrompt();
        QVERIFY(!state().unlockPrompt()->isVisible());
        QCOMPARE(state().selectedBackup()->location, m_encrypted);
        QTRY_COMPARE(state().chatColumn(), AppState::ChatColumn::Chats);
        QTRY_COMPARE(rowsOf(QStringLiteral("chatList"), QStringLiteral("chatListRow")).size(), 0);
    }

    void keyboardMovesThroughTheBackups()
    {
        // From the encrypted snapshot, up over the device header is the sample; down is the damaged one.
        QTest::keyClick(m_window->window(), Qt::Key_Down);
        QTRY_COMPARE(state().selectedBackup()->location, m_damaged);
        QTest::keyClick(m_window->window(), Qt::Key_Up);
        QTRY_COMPARE(state().selectedBackup()->location, m_encrypted);
        // Landing on the encrypted one asks for its password; dismissing it gives the keys back to the list.
        QTRY_VERIFY(state().unlockPrompt()->isVisible());
        QTest::keyClick(m_window->window(), Qt::Key_Escape);
        QTRY_VERIFY(!state().unlockPrompt()->isVisible());
        QTest::keyClick(m_window->window(), Qt::Key_Up);
        QTRY_COMPARE(state().selectedBackup()->location, m_sample);
        QTRY_COMPARE(state().chatList()->rowCount(), 4);
    }

    void deleteAsksFirst()
    {
        QQuickItem *row = snapshotRowAt(m_encrypted);
        QVERIFY(row);
        auto *trash = LoadedWindow::descendants(row, QStringLiteral("deleteButton")).value(0);
        QVERIFY(trash);
        QTest::mouseMove(m_window->window(), LoadedWindow::centreOf(row));
        QTRY_VERIFY(hoverActionsShown(row));
        m_window->click(trash);
        auto *dialog = m_window->find<QObject>(QStringLiteral("deleteBackupDialog"));
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->property("opened").toBool());
        QCOMPARE(dialog->property("title").toString(), QStringLiteral("Delete this backup?"));
        const QString message =
            m_window->find<QObject>(QStringLiteral("deleteMessage"))->property("text").toString();
        QVERIFY2(message.endsWith(QStringLiteral("\nThis snapshot will be permanently removed.")),
                 qPrintable(message));
        m_window->screenshot(QStringLiteral("delete-confirmation"));

        // Cancel keeps everything.
        m_window->click(m_window->find<QQuickItem>(QStringLiteral("cancelDeleteButton")));
        QTRY_VERIFY(!dialog->property("visible").toBool());
        QTRY_VERIFY(
            m_window->find<QObject>(QStringLiteral("devicesListView"))->property("pendingDelete").isNull());
        QVERIFY(QDir(m_encrypted).exists());

        // Delete removes the folder and the row; the selection (the sample) stays.
        QTest::mouseMove(m_window->window(), LoadedWindow::centreOf(row));
        QTRY_VERIFY(hoverActionsShown(row));
        m_window->click(trash);
        QTRY_VERIFY(dialog->property("opened").toBool());
        m_window->click(m_window->find<QQuickItem>(QStringLiteral("confirmDeleteButton")));
        QTRY_VERIFY(!QDir(m_encrypted).exists());
        QTRY_COMPARE(state().backupList()->rowCount(), 4);
        QCOMPARE(state().selectedBackup()->location, m_sample);
    }

    void emptyStateWithoutSelection()
    {
        state().setSelectedBackup(std::nullopt);
        QTRY_COMPARE(state().chatColumn(), AppState::ChatColumn::NoBackup);
        QTRY_VERIFY(item(QStringLiteral("chatColumnEmpty"))->isVisible());
        m_window->screenshot(QStringLiteral("no-selection"));
        selectBackupAndSettle(m_sample);
        QTRY_COMPARE(state().chatList()->rowCount(), 4);
    }

    void progressOverlayFollowsTheRunningBackup()
    {
        auto *overlay = item(QStringLiteral("backupProgressOverlay"));
        QVERIFY(overlay);
        QVERIFY(!overlay->isVisible());
        BackupProgress *progress = state().newBackup()->progress();
        progress->setPercent(42.6);
        progress->setIsRunning(true);
        QTRY_VERIFY(overlay->isVisible());
        QCOMPARE(m_window->find<QObject>(QStringLiteral("overlayPercent"))->property("text").toString(),
                 QStringLiteral("42%"));
        // The spinner beside it turns as an arc at its small size.
        auto *spinner = item(QStringLiteral("overlaySpinner"));
        QVERIFY(spinner && spinner->isVisible());
        QCOMPARE(spinner->width(), 16.0);
        QVERIFY(spinner->property("running").toBool());
        auto *arc = LoadedWindow::descendants(spinner, QStringLiteral("spinnerArc")).value(0);
        QVERIFY(arc && arc->isVisible());
        const qreal start = arc->rotation();
        QTRY_VERIFY_WITH_TIMEOUT(!qFuzzyCompare(arc->rotation(), start), 2000);
        m_window->screenshot(QStringLiteral("backup-overlay"));
        m_window->click(overlay);
        QTRY_VERIFY(state().newBackup()->windowVisible());
        QTRY_VERIFY(!overlay->isVisible());
        state().newBackup()->setWindowVisible(false);
        progress->setIsRunning(false);
        QTRY_VERIFY(!overlay->isVisible());
    }

    void menusOfferTheDesignedCommands()
    {
        auto *settingsAction = m_window->find<QObject>(QStringLiteral("settingsAction"));
        QVERIFY(settingsAction);
        QCOMPARE(settingsAction->property("text").toString(), QStringLiteral("Settings…"));
        QVERIFY(m_window->find<QObject>(QStringLiteral("openBackupFolderAction")));
        QCOMPARE(m_window->find<QObject>(QStringLiteral("aboutAction"))->property("text").toString(),
                 QStringLiteral("About Quorlin"));
        // Commands with a shortcut show it at the menu's trailing edge.
        QStringList hints;
        for (const char *menu : {"fileMenu", "helpMenu"})
            for (QQuickItem *hint : m_window->find<QObject>(QString::fromLatin1(menu))
                                        ->findChildren<QQuickItem *>(QStringLiteral("shortcutHint")))
                if (!hint->property("text").toString().isEmpty())
                    hints << hint->property("text").toString();
        QCOMPARE(hints.join(QLatin1Char('|')), QStringLiteral("Ctrl+O|Ctrl+Shift+E|Ctrl+,|Ctrl+Q"));
        QObject *fileMenu = m_window->find<QObject>(QStringLiteral("fileMenu"));
        QMetaObject::invokeMethod(fileMenu, "open");
        QTRY_VERIFY(fileMenu->property("opened").toBool());
        // Each command and its shortcut fit side by side.
        for (QQuickItem *hint : fileMenu->findChildren<QQuickItem *>(QStringLiteral("shortcutHint"))) {
            if (hint->property("text").toString().isEmpty())
                continue;
            const QQuickItem *command = hint->parentItem()->childItems().constFirst();
            QVERIFY2(command != hint && command->x() + command->implicitWidth() <= hint->x(),
                     qPrintable(hint->property("text").toString()));
        }
        m_window->screenshot(QStringLiteral("file-menu"));
        QMetaObject::invokeMethod(fileMenu, "close");
        QTRY_VERIFY(!fileMenu->property("visible").toBool());
        // About shows the version with its build number, as the settings do.
        QCOMPARE(m_window->find<QObject>(QStringLiteral("aboutDialogVersion"))->property("text").toString(),
                 m_window->program().settings().versionText());
        QVERIFY(m_window->find<QObject>(QStringLiteral("aboutDialogVersion"))
                    ->property("text")
                    .toString()
                    .contains(QLatin1Char('(')));
        auto *check = m_window->find<QObject>(QStringLiteral("checkForUpdatesAction"));
        QCOMPARE(check->property("text").toString(), QStringLiteral("Check for Updates…"));
        QCOMPARE(check->property("enabled").toBool(), m_window->program().updater().canCheckForUpdates());

        auto *settings = m_window->find<QQuickWindow>(QStringLiteral("settingsWindow"));
        QVERIFY(settings);
        QVERIFY(!settings->isVisible());
        QTest::keyClick(m_window->window(), Qt::Key_Comma, Qt::ControlModifier);
        QTRY_VERIFY(settings->isVisible());
        settings->close();
    }

    void everyControlAndRowHasAnAccessibleName()
    {
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(m_window->window());
        QVERIFY(root);
        QStringList listItems;
        QStringList unnamed;
        walkAccessible(root, [&](QAccessibleInterface *node) {
            const QAccessible::Role role = node->role();
            const QString name = node->text(QAccessible::Name);
            if (role == QAccessible::ListItem)
                listItems.append(name);
            const bool interactive = role == QAccessible::Button || role == QAccessible::ListItem ||
                                     role == QAccessible::EditableText || role == QAccessible::List ||
                                     role == QAccessible::CheckBox || role == QAccessible::MenuItem;
            if (interactive && name.trimmed().isEmpty() && !node->state().invisible)
                unnamed.append(QStringLiteral("%1 %2 %3")
                                   .arg(int(role))
                                   .arg(node->object() ? node->object()->metaObject()->className() : "?",
                                        node->object() ? node->object()->objectName() : QString()));
        });
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
        QVERIFY(listItems.contains(QStringLiteral("Weekend Hikers"), Qt::CaseInsensitive) ||
                std::any_of(listItems.cbegin(), listItems.cend(),
                            [](const QString &n) { return n.contains(QStringLiteral("Weekend Hikers")); }));
        QVERIFY(std::any_of(listItems.cbegin(), listItems.cend(), [](const QString &n) {
            return n.startsWith(QStringLiteral("Sample iPhone, "));
        }));
    }
};

QUORLIN_WINDOW_TEST_MAIN(StartupTest)
#include "tst_startup.moc"
