#include "app/appfixtures.h"
#include "common/testregistration.h"
#include "common/waitfortask.h"
#include "device/fakedevicetools.h"

#include "app/appstate.h"
#include "app/chatdetailviewmodel.h"
#include "app/newbackupviewmodel.h"
#include "backup/backupkeystore.h"
#include "backup/backupmanifesterror.h"
#include "device/mobiledeviceservice.h"
#include "sample/addressbookbuilder.h"
#include "snapshot/conversationreading.h"
#include "snapshot/snapshotsession.h"
#include "snapshot/snapshotsessions.h"
#include "support/preferences.h"
#include "support/supportfolders.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace quorlin;
using namespace quorlin::testing;
using namespace quorlin::sample;

namespace {

const QString phoneA = QStringLiteral("00008110-000A1B2C3D4E5F60");
const QString phoneB = QStringLiteral("00008030-00BBBBBBBBBBBBBB");
const QDateTime base(QDate(2025, 5, 1), QTime(12, 0), Qt::UTC);

QStringList titles(const QList<ChatSummary> &summaries)
{
    QStringList list;
    for (const ChatSummary &summary : summaries)
        list.append(summary.title());
    list.sort();
    return list;
}

} // namespace

class TestAppState : public QObject {
    Q_OBJECT

    std::unique_ptr<TemporaryHome> m_home;
    std::unique_ptr<FakeDeviceTools> m_tools;
    std::unique_ptr<MobileDeviceService> m_service;
    std::unique_ptr<AppState> m_state;

    AppState &state() { return *m_state; }
    void waitUntilOpened() { QTRY_VERIFY(!state().isLoadingChats()); }
    // A snapshot made elsewhere (not in the backups folder) with one conversation.
    static QString writeForeignSnapshot(const QString &folder, const QDateTime &date)
    {
        SnapshotBuilder builder(folder);
        DeviceValues device;
        device.udid = phoneB;
        device.deviceName = QStringLiteral("Bea");
        device.lastBackupDate = date;
        builder.setDevice(device);
        const qint64 handle = builder.sms().addHandle(QStringLiteral("+15550199"));
        sample::ChatRow chat;
        chat.guid = QStringLiteral("iMessage;-;+15550199");
        chat.chatIdentifier = QStringLiteral("+15550199");
        chat.displayName = QStringLiteral("Far away");
        chat.handleIds = {handle};
        const qint64 chatId = builder.sms().addChat(chat);
        sample::MessageRow message;
        message.guid = QStringLiteral("far-1");
        message.text = QStringLiteral("hello");
        message.date = sample::SmsDatabaseBuilder::appleNanoseconds(date.addSecs(-60));
        message.handleId = handle;
        message.chatIds = {chatId};
        builder.sms().addMessage(message);
        builder.write();
        return QFileInfo(folder).canonicalFilePath();
    }
    QModelIndex rowOf(const QString &location)
    {
        const BackupListModel *model = state().backupList();
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (index.data(BackupListModel::LocationRole).toString() == location)
                return index;
        }
        return {};
    }
    std::optional<BackupInfo> listed(const QString &location)
    {
        for (const BackupInfo &backup : state().backups())
            if (QFileInfo(backup.location).canonicalFilePath() == QFileInfo(location).canonicalFilePath())
                return backup;
        return std::nullopt;
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TemporaryHome>();
        m_tools = std::make_unique<FakeDeviceTools>();
        m_service = std::make_unique<MobileDeviceService>(m_tools->folder());
        m_state = std::make_unique<AppState>(*m_service, backupsFolder());
    }
    void cleanup()
    {
        m_state.reset();
        drainBackgroundWork();
        m_service.reset();
        m_tools.reset();
        m_home.reset();
    }

    void firstRefreshSelectsAndOpensTheNewest()
    {
        makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Old chat")});
        const QString newest = makeSnapshot(phoneB, QStringLiteral("Bea"), base.addDays(2),
                                            {QStringLiteral("Zoe"), QStringLiteral("Max")});
        makeSnapshot(phoneA, QStringLiteral("Anna"), base.addDays(1), {QStringLiteral("Mid")});
        QSignalSpy selected(&state(), &AppState::selectedBackupChanged);
        waitForTask(state().refreshBackups());
        QCOMPARE(state().backups().size(), 3);
        QCOMPARE(state().backups()[0].backupDate, base.addDays(2));
        QCOMPARE(state().backups()[2].backupDate, base);
        QCOMPARE(selected.count(), 1);
        QCOMPARE(state().selectedBackup()->location, state().backups()[0].location);
        QCOMPARE(state().backupList()->rowCount(), 5); // two headers, three snapshots
        QVERIFY(state().backupList()->index(1, 0).data(BackupListModel::IsSelectedRole).toBool());
        waitUntilOpened();
        QCOMPARE(titles(state().chatSummaries()), (QStringList{"Max", "Zoe"}));
        QCOMPARE(state().chatList()->rowCount(), 2);
        QCOMPARE(state().chatColumn(), AppState::ChatColumn::Chats);
        QCOMPARE(state().loadError(), std::nullopt);
        Q_UNUSED(newest);
    }

    // The conversation list and the conversation opened from it share one opened snapshot: the
    // conversation is named from the address book the list read, which is gone from the folder by
    // the time the conversation opens, so a second opening would find no names.
    void aConversationOpensThroughTheListsSession()
    {
        const QString folder = makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Zoe")},
                                            [](SnapshotBuilder &builder) {
                                                AddressBookBuilder book;
                                                book.addPerson({QStringLiteral("Zoe"),
                                                                QStringLiteral("Park"),
                                                                {},
                                                                {},
                                                                {QStringLiteral("+1 555 0101")},
                                                                {},
                                                                {}});
                                                book.addTo(builder);
                                            });
        waitForTask(state().refreshBackups());
        waitUntilOpened();
        QCOMPARE(state().chatSummaries().size(), 1);
        const std::shared_ptr<SnapshotSession> session =
            state().snapshotSessions()->open(*state().selectedBackup());
        QCOMPARE(session->addressBookReads(), 1);

        const QString bookID =
            fileIDFor(QStringLiteral("HomeDomain"), AddressBookBuilder::databaseRelativePath());
        QVERIFY(QFile::remove(QDir(folder).filePath(bookID.left(2) + QLatin1Char('/') + bookID)));
        state().selectChat(state().chatSummaries().first().id);
        QTRY_VERIFY(state().selectedChat().has_value());
        ChatDetailViewModel conversation;
        conversation.loadSelection(&state());
        QTRY_VERIFY(conversation.hasChat());
        QCOMPARE(conversation.chat()->contacts.value(QStringLiteral("+15550101")).displayName,
                 QStringLiteral("Zoe Park"));
        QCOMPARE(state().snapshotSessions()->open(*state().selectedBackup()), session);
        QCOMPARE(session->addressBookReads(), 1);
    }

    void equalRefreshesSendNoChange()
    {
        makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Chat")});
        waitForTask(state().refreshBackups());
        waitForTask(state().refreshDevices());
        QCOMPARE(state().devices().size(), 1);
        QCOMPARE(state().devices()[0].udid, phoneA);
        waitUntilOpened();
        QSignalSpy backups(&state(), &AppState::backupsChanged);
        QSignalSpy devices(&state(), &AppState::devicesChanged);
        QSignalSpy selection(&state(), &AppState::selectedBackupChanged);
        QSignalSpy loading(&state(), &AppState::isLoadingChatsChanged);
        waitForTask(state().refreshBackups());
        waitForTask(state().refreshDevices());
        QCOMPARE(backups.count(), 0);
        QCOMPARE(devices.count(), 0);
        QCOMPARE(selection.count(), 0);
        QCOMPARE(loading.count(), 0);
        // Choosing the selected backup again (an equal record) opens nothing.
        state().setSelectedBackup(BackupInfo{
            state().selectedBackup()->udid, {}, {}, {}, {}, 0, false, state().selectedBackup()->location});
        QCOMPARE(loading.count(), 0);
        QCOMPARE(selection.count(), 0);
    }

    void deviceListingFailureEmptiesTheList()
    {
        waitForTask(state().refreshDevices());
        QCOMPARE(state().devices().size(), 1);
        m_tools->setOutput(QStringLiteral("idevice_id"), "", "ERROR: Unable to retrieve device list!\n", 255);
        QSignalSpy devices(&state(), &AppState::devicesChanged);
        waitForTask(state().refreshDevices());
        QVERIFY(state().devices().isEmpty());
        QCOMPARE(devices.count(), 1);
    }

    void refreshKeepsASelectionThatIsGone()
    {
        const QString folder = makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Chat")});
        makeSnapshot(phoneA, QStringLiteral("Anna"), base.addDays(-1), {QStringLiteral("Older")});
        waitForTask(state().refreshBackups());
        waitUntilOpened();
        const BackupInfo chosen = *state().selectedBackup();
        QVERIFY(QDir(folder).removeRecursively());
        waitForTask(state().refreshBackups());
        QCOMPARE(state().backups().size(), 1);
        QCOMPARE(state().selectedBackup(), chosen);
    }

    void listSelectionIsWrittenOnTheNextTurn()
    {
        makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Newest")});
        const QString older =
            makeSnapshot(phoneA, QStringLiteral("Anna"), base.addDays(-3), {QStringLiteral("Older")});
        waitForTask(state().refreshBackups());
        waitUntilOpened();
        const QString olderLocation = listed(older)->location;
        state().selectBackup(olderLocation);
        QVERIFY(state().selectedBackup()->location != olderLocation); // not inside the list's own update
        QTRY_COMPARE(state().selectedBackup()->location, olderLocation);
        waitUntilOpened();
        QCOMPARE(titles(state().chatSummaries()), QStringList{"Older"});

        const qint64 chatId = state().chatSummaries().first().id;
        state().selectChat(chatId);
        QVERIFY(!state().selectedChat());
        QTRY_VERIFY(state().selectedChat());
        QCOMPARE(state().selectedChat()->id, chatId);
        QVERIFY(state().chatList()->index(0, 0).data(ChatListModel::IsSelectedRole).toBool());
        QCOMPARE(state().property("selectedChat").toMap().value(QStringLiteral("title")).toString(),
                 QStringLiteral("Older"));
        state().selectChat(-1);
        QTRY_VERIFY(!state().selectedChat());
        // A location that is not listed clears the selection, and with it the rows.
        state().selectBackup(QStringLiteral("/nowhere"));
        QTRY_VERIFY(!state().selectedBackup());
        QVERIFY(state().chatSummaries().isEmpty());
        QCOMPARE(state().chatColumn(), AppState::ChatColumn::NoBackup);
    }

    void supersededOpenIsDropped()
    {
        const QString a = makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("From A")});
        const QString b =
            makeSnapshot(phoneB, QStringLiteral("Bea"), base.addDays(-1), {QStringLiteral("From B")});
        // Listed without selecting anything: refresh selects, so clear it first.
        waitForTask(state().refreshBackups());
        waitUntilOpened();
        state().setSelectedBackup(std::nullopt);
        QStringList seen;
        connect(&state(), &AppState::chatSummariesChanged, this,
                [&] { seen.append(titles(state().chatSummaries()).join(QLatin1Char(','))); });
        {
            PoolGate gate; // A's load cannot finish before B is chosen
            state().setSelectedBackup(listed(a));
            QVERIFY(state().isLoadingChats());
            state().setSelectedBackup(listed(b));
            QVERIFY(state().isLoadingChats());
        }
        waitUntilOpened();
        drainBackgroundWork();
        QCOMPARE(titles(state().chatSummaries()), QStringList{"From B"});
        QVERIFY2(!seen.contains(QStringLiteral("From A")), qPrintable(seen.join(QLatin1Char('|'))));
        QVERIFY(!state().isLoadingChats());
    }

    void clearingTheSelectionDropsTheRunningOpen()
    {
        const QString a = makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("From A")});
        waitForTask(state().refreshBackups());
        waitUntilOpened();
        const qint64 chatId = state().chatSummaries().first().id;
        state().setSelectedChat(state().chatSummaries().first());
        QCOMPARE(state().selectedChat()->id, chatId);
        state().setSelectedBackup(std::nullopt);
        // The rows and the chat of the old selection go at once, and nothing is loading.
        QVERIFY(state().chatSummaries().isEmpty());
        QVERIFY(!state().selectedChat());
        QVERIFY(!state().isLoadingChats());
        // An open that is running when the selection goes never fills the list.
        {
            PoolGate gate;
            state().setSelectedBackup(listed(a));
            QVERIFY(state().isLoadingChats());
            state().setSelectedBackup(std::nullopt);
            QVERIFY(!state().isLoadingChats());
        }
        drainBackgroundWork();
        QVERIFY(state().chatSummaries().isEmpty());
        QVERIFY(!state().isLoadingChats());
    }

    void failedOpenShowsTheError()
    {
        makeSnapshot(phoneA, QStringLiteral("Anna"), base, {},
                     [](SnapshotBuilder &builder) { builder.setIncludeSmsDatabase(false); });
        waitForTask(state().refreshBackups());
        waitUntilOpened();
        QCOMPARE(state().loadError(), BackupManifestError::smsDbNotFound().description());
        QCOMPARE(state().chatColumn(), AppState::ChatColumn::Failed);
        QVERIFY(state().chatSummaries().isEmpty());
    }

    void damagedSelectionChangesNothing()
    {
        const QString good = makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Good")});
        const QString damaged =
            makeSnapshot(phoneA, QStringLiteral("Anna"), base.addDays(-1), {},
                         [](SnapshotBuilder &builder) { builder.setWriteInfoPlist(false); });
        waitForTask(state().refreshBackups());
        // Without an Info.plist the folder's own date orders it; choose the good one by hand.
        state().setSelectedBackup(listed(good));
        waitUntilOpened();
        QCOMPARE(titles(state().chatSummaries()), QStringList{"Good"});
        state().setSelectedChat(state().chatSummaries().first());
        const auto damagedBackup = listed(damaged);
        QVERIFY(damagedBackup && damagedBackup->isDamaged);
        QSignalSpy summaries(&state(), &AppState::chatSummariesChanged);
        QSignalSpy chat(&state(), &AppState::selectedChatChanged);
        QSignalSpy loading(&state(), &AppState::isLoadingChatsChanged);
        QSignalSpy error(&state(), &AppState::loadErrorChanged);
        state().setSelectedBackup(damagedBackup);
        drainBackgroundWork();
        QCOMPARE(state().chatColumn(), AppState::ChatColumn::Damaged);
        QCOMPARE(summaries.count() + chat.count() + loading.count() + error.count(), 0);
        QCOMPARE(titles(state().chatSummaries()), QStringList{"Good"});
    }

    void encryptedSelectionAsksForThePassword()
    {
        makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Plain")});
        const QString locked =
            makeSnapshot(phoneA, QStringLiteral("Anna"), base.addDays(-1), {QStringLiteral("Secret")},
                         [](SnapshotBuilder &builder) { builder.setEncrypted(true); });
        waitForTask(state().refreshBackups());
        waitUntilOpened();
        QVERIFY(!state().chatSummaries().isEmpty());
        QSignalSpy prompt(state().unlockPrompt(), &UnlockPrompt::visibleChanged);
        state().setSelectedBackup(listed(locked));
        QVERIFY(state().unlockPrompt()->isVisible());
        QCOMPARE(state().unlockPrompt()->pendingBackup(), listed(locked));
        QVERIFY(!state().isLoadingChats());
        QVERIFY(state().chatSummaries().isEmpty());
        QCOMPARE(prompt.count(), 1);

        // The builder's plain mode marks the snapshot encrypted with no real keybag: no keys to read.
        waitForTask(state().unlockPendingBackupTask(QStringLiteral(" secret ")));
        QVERIFY(state().unlockPrompt()->error().startsWith(
            BackupManifestError::encryptionNotYetSupported().description().chopped(1)));
        QVERIFY(!state().unlockPrompt()->isUnlocking());
        QVERIFY(state().unlockPrompt()->isVisible());

        state().cancelPasswordPrompt();
        QVERIFY(!state().unlockPrompt()->isVisible());
        QVERIFY(!state().unlockPrompt()->pendingBackup());
        QCOMPARE(state().selectedBackup(), listed(locked));
        QVERIFY(state().chatSummaries().isEmpty());
        QCOMPARE(state().chatColumn(), AppState::ChatColumn::Chats);
    }

    void deleteOtherThenSelected()
    {
        const QString newest = makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("New")});
        const QString middle =
            makeSnapshot(phoneA, QStringLiteral("Anna"), base.addDays(-1), {QStringLiteral("Mid")});
        const QString oldest =
            makeSnapshot(phoneB, QStringLiteral("Bea"), base.addDays(-2), {QStringLiteral("Old")});
        waitForTask(state().refreshBackups());
        waitUntilOpened();
        const BackupInfo selected = *state().selectedBackup();

        waitForTask(state().deleteBackupTask(*listed(middle)));
        QVERIFY(!QFileInfo::exists(middle));
        QCOMPARE(state().backups().size(), 2);
        QCOMPARE(state().selectedBackup(), selected);

        QSignalSpy selection(&state(), &AppState::selectedBackupChanged);
        waitForTask(state().deleteBackupTask(*listed(newest)));
        QVERIFY(!QFileInfo::exists(newest));
        // Cleared, then the refresh selects the newest that remains.
        QCOMPARE(selection.count(), 2);
        QCOMPARE(state().selectedBackup(), listed(oldest));
        waitUntilOpened();
        QCOMPARE(titles(state().chatSummaries()), QStringList{"Old"});
    }

    void deleteDamagedClearsTheSelection()
    {
        makeSnapshot(phoneA, QStringLiteral("Anna"), base.addDays(-1), {QStringLiteral("Good")});
        const QString damaged =
            makeSnapshot(phoneA, QStringLiteral("Anna"), base, {},
                         [](SnapshotBuilder &builder) { builder.setWriteInfoPlist(false); });
        waitForTask(state().refreshBackups());
        // Without an Info.plist the folder's own date orders it; select it by hand.
        state().setSelectedBackup(listed(damaged));
        QCOMPARE(state().chatColumn(), AppState::ChatColumn::Damaged);
        waitForTask(state().deleteDamagedBackupTask());
        QVERIFY(!QFileInfo::exists(damaged));
        QCOMPARE(state().backups().size(), 1);
        QVERIFY(state().selectedBackup());
        QVERIFY(!state().selectedBackup()->isDamaged);
    }

    void onlyListedBackupsQuorlinMadeAreDeleted()
    {
        const QString folder = makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Chat")});
        waitForTask(state().refreshBackups());
        state().deleteBackup(QStringLiteral("/tmp"));
        drainBackgroundWork();
        QVERIFY(QFileInfo::exists(QStringLiteral("/tmp")));
        BackupInfo foreign = *listed(folder);
        foreign.source = BackupInfo::Source::finder;
        waitForTask(state().deleteBackupTask(foreign));
        QVERIFY(QFileInfo::exists(folder));
    }

    void startupOpensTheWelcomeOnce()
    {
        preferences::remove(preferences::hasSeenWelcomeKey);
        makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Chat")});
        waitForTask(state().runStartup());
        QCOMPARE(state().devices().size(), 1);
        QVERIFY(state().selectedBackup());
        QVERIFY(state().newBackup()->windowVisible());
        QVERIFY(preferences::hasSeenWelcome());
        state().newBackup()->setWindowVisible(false);
        waitForTask(state().runStartup());
        QVERIFY(!state().newBackup()->windowVisible());
    }

    void destroyedStateTakesNoLateResult()
    {
        makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Chat")});
        waitForTask(state().refreshBackups());
        waitUntilOpened();
        const BackupInfo backup = *state().selectedBackup();
        state().setSelectedBackup(std::nullopt);
        {
            PoolGate gate;
            state().setSelectedBackup(backup);
            QVERIFY(state().isLoadingChats());
            QCOMPARE(state().chatColumn(), AppState::ChatColumn::Loading);
            m_state.reset(); // its open is still queued on the pool
        }
        drainBackgroundWork();
        QVERIFY(!m_state);
    }

    void openedFolderIsListedReadOnlyAndSurvivesARestart()
    {
        const QString own = makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Own")});
        // idevicebackup2's target folder elsewhere, holding one phone's snapshot.
        const QString target = m_home->path() + QStringLiteral("/Copied, from the Mac");
        const QString foreign = writeForeignSnapshot(target + QLatin1Char('/') + phoneB, base.addDays(-3));
        waitForTask(state().refreshBackups());
        waitUntilOpened();

        waitForTask(state().openBackupFolderTask(target));
        QCOMPARE(state().openFolderError(), QString());
        QCOMPARE(state().backups().size(), 2);
        // The older foreign snapshot is chosen, not the newest overall.
        QCOMPARE(state().selectedBackup()->location, foreign);
        QCOMPARE(state().selectedBackup()->source, BackupInfo::Source::finder);
        QCOMPARE(preferences::openedBackupFolders(), QStringList{target});
        waitUntilOpened();
        QCOMPARE(titles(state().chatSummaries()), QStringList{"Far away"});
        const QModelIndex row = rowOf(foreign);
        QVERIFY(row.isValid());
        QVERIFY(row.data(BackupListModel::IsReadOnlyRole).toBool());
        QVERIFY(rowOf(own).isValid());
        QVERIFY(!rowOf(own).data(BackupListModel::IsReadOnlyRole).toBool());

        // Never deleted, neither as a listed backup nor as the selected damaged one.
        state().deleteBackup(foreign);
        drainBackgroundWork();
        waitForTask(state().deleteBackupTask(*listed(foreign)));
        waitForTask(state().deleteDamagedBackupTask());
        QVERIFY(QFileInfo::exists(foreign + QStringLiteral("/Manifest.db")));
        QVERIFY(listed(foreign));
        // A refused delete leaves the selection alone, so nothing else is deleted in its place.
        QCOMPARE(state().selectedBackup()->location, foreign);
        QVERIFY(QFileInfo::exists(own));

        // A new start lists it again from the remembered folder.
        m_state.reset();
        drainBackgroundWork();
        m_state = std::make_unique<AppState>(*m_service, backupsFolder());
        waitForTask(state().refreshBackups());
        QCOMPARE(state().backups().size(), 2);
        QCOMPARE(listed(foreign)->source, BackupInfo::Source::finder);
        QCOMPARE(listed(foreign)->udid, phoneB);
    }

    void folderWithoutBackupsSetsTheErrorAndIsNotRemembered_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty") << QStringLiteral("empty") << QStringLiteral("No iPhone backup was found in");
        QTest::newRow("missing") << QStringLiteral("missing") << QStringLiteral("could not be opened");
        QTest::newRow("nothing chosen") << QString() << QStringLiteral("could not be opened");
    }

    void folderWithoutBackupsSetsTheErrorAndIsNotRemembered()
    {
        QFETCH(QString, relative);
        QFETCH(QString, message);
        QDir().mkpath(m_home->path() + QStringLiteral("/empty"));
        const QString folder = relative.isEmpty() ? QString() : m_home->path() + QLatin1Char('/') + relative;
        makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Own")});
        waitForTask(state().refreshBackups());
        const BackupInfo selected = *state().selectedBackup();

        QSignalSpy errors(&state(), &AppState::openFolderErrorChanged);
        waitForTask(state().openBackupFolderTask(folder));
        QCOMPARE(errors.count(), 1);
        QVERIFY2(state().openFolderError().contains(message), qPrintable(state().openFolderError()));
        QVERIFY(state().openFolderError().contains(QDir::toNativeSeparators(folder)));
        QCOMPARE(preferences::openedBackupFolders(), QStringList());
        QCOMPARE(state().backups().size(), 1);
        QCOMPARE(state().selectedBackup(), selected);

        // The window's Close clears it; a good folder next time clears it as well.
        state().clearOpenFolderError();
        QCOMPARE(state().openFolderError(), QString());
    }

    void snapshotsReachedTwiceAreListedOnce()
    {
        const QString own = makeSnapshot(phoneA, QStringLiteral("Anna"), base, {QStringLiteral("Own")});
        const QString target = m_home->path() + QStringLiteral("/target");
        const QString foreign = writeForeignSnapshot(target + QLatin1Char('/') + phoneB, base.addDays(1));
        // Quorlin's own device folder, the target, the target again by another spelling and the
        // snapshot folder itself.
        for (const QString &folder : {backupsFolder() + QLatin1Char('/') + phoneA, target,
                                      target + QStringLiteral("/../target/"), foreign})
            waitForTask(state().openBackupFolderTask(folder));
        QCOMPARE(state().openFolderError(), QString());
        QCOMPARE(state().backups().size(), 2);
        QCOMPARE(listed(own)->source, BackupInfo::Source::appManaged);
        QCOMPARE(listed(foreign)->source, BackupInfo::Source::finder);
        QCOMPARE(preferences::openedBackupFolders().size(), 3);
        // The last folder opened has its snapshot selected.
        QCOMPARE(state().selectedBackup()->location, foreign);

        // A remembered folder on a disk that is gone lists nothing and stays remembered.
        QVERIFY(QDir(target).removeRecursively());
        waitForTask(state().refreshBackups());
        QCOMPARE(state().backups().size(), 1);
        QCOMPARE(preferences::openedBackupFolders().size(), 3);
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestAppState)
#include "tst_appstate.moc"
