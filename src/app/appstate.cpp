#include "app/appstate.h"

#include "app/handedinstance.h"

#include "app/backgroundwork.h"
#include "app/devicegroups.h"
#include "app/newbackupviewmodel.h"
#include "app/recordvalues.h"
#include "backup/backupcatalogue.h"
#include "backup/backupunlock.h"
#include "backup/openedbackupfolders.h"
#include "device/mobiledeviceservice.h"
#include "snapshot/snapshotaccess.h"
#include "snapshot/snapshotsessions.h"
#include "support/logging.h"
#include "support/preferences.h"

#include <QFileInfo>
#include <QJSEngine>

namespace quorlin {

AppState::AppState(MobileDeviceService &deviceService, QString backupsRoot, QObject *parent)
    : QObject(parent), m_deviceService(deviceService), m_backupsRoot(std::move(backupsRoot)),
      m_sessions(std::make_shared<SnapshotSessions>()),
      m_newBackup(new NewBackupViewModel(*this, deviceService, this)), m_unlockPrompt(new UnlockPrompt(this)),
      m_backupList(new BackupListModel(this)), m_chatList(new ChatListModel(this)),
      m_messageSearch(new MessageSearchModel(this))
{
    // The chat list's search field also searches the messages of every conversation.
    connect(m_chatList, &ChatListModel::searchTextChanged, this,
            [this] { m_messageSearch->setQuery(m_chatList->searchText()); });
    connect(m_newBackup, &NewBackupViewModel::backupFinished, this,
            [this](const DeviceInfo &device) { selectNewestBackupOf(device.udid); });
}

AppState::~AppState()
{
    m_unlockCancel.cancel();
}

QCoro::Task<> AppState::selectNewestBackupOf(QString udid)
{
    FlowGuard<AppState> guard(this);
    auto refreshing = refreshBackups();
    co_await refreshing;
    if (!guard)
        co_return;
    std::optional<BackupInfo> newest;
    for (const BackupInfo &backup : m_backups) {
        if (backup.udid == udid && (!newest || backup.backupDate > newest->backupDate))
            newest = backup;
    }
    if (newest)
        setSelectedBackup(newest);
}

AppState *AppState::create(QQmlEngine *, QJSEngine *)
{
    return HandedInstance<AppState>::forQml();
}

// ---- Refresh ---------------------------------------------------------------------------------

QCoro::Task<> AppState::refreshDevices()
{
    FlowGuard<AppState> guard(this);
    // Operands of co_await are named: GCC 12 destroys temporaries of a co_await expression twice.
    auto listing = outcomeOf(m_deviceService.listDevices());
    auto outcome = co_await listing;
    if (!outcome.succeeded())
        qCWarning(lcDevice).noquote().nospace() << QStringLiteral("Device listing failed: ") + outcome.error;
    if (!guard)
        co_return;
    setDevices(outcome.value.value_or(QList<DeviceInfo>()));
}

QCoro::Task<> AppState::refreshBackups()
{
    FlowGuard<AppState> guard(this);
    auto listing = runInBackground([root = m_backupsRoot] {
        return sortedNewestFirst(withOpenedFolders(listBackups(root), preferences::openedBackupFolders()));
    });
    auto outcome = co_await listing;
    if (!guard)
        co_return;
    // The catalogue reports no errors; an unexpected one leaves the list as it was.
    if (outcome.succeeded())
        setBackups(*outcome.value);
    if (!m_selectedBackup && !m_backups.isEmpty())
        setSelectedBackup(m_backups.first());
}

QCoro::Task<> AppState::runStartup()
{
    FlowGuard<AppState> guard(this);
    co_await refreshDevices();
    if (!guard)
        co_return;
    co_await refreshBackups();
    if (!guard)
        co_return;
    if (!preferences::hasSeenWelcome()) {
        preferences::setHasSeenWelcome(true);
        m_newBackup->setWindowVisible(true);
    }
}

void AppState::startUp()
{
    runStartup();
}

void AppState::refresh()
{
    [](FlowGuard<AppState> guard) -> QCoro::Task<> {
        co_await guard->refreshDevices();
        if (guard)
            co_await guard->refreshBackups();
    }(FlowGuard<AppState>(this));
}

void AppState::reloadSelectedBackup()
{
    reloadSelectedBackupTask();
}

QCoro::Task<> AppState::reloadSelectedBackupTask()
{
    // Nothing is listed for a damaged backup or one still waiting for its password.
    if (!m_selectedBackup || m_selectedBackup->isDamaged || m_chatSummaries.isEmpty())
        co_return;
    FlowGuard<AppState> guard(this, &AppState::m_openFlow);
    const BackupInfo backup = *m_selectedBackup;
    const std::optional<qint64> chosenId =
        m_selectedChat ? std::optional<qint64>(m_selectedChat->id) : std::nullopt;
    auto loading =
        runInBackground([sessions = m_sessions, backup] { return loadBackupSummaries(*sessions, backup); });
    auto outcome = co_await loading;
    if (!guard)
        co_return;
    if (!outcome.succeeded()) {
        qCWarning(lcBackup).noquote().nospace() << QStringLiteral("Reload backup failed: ") + outcome.error;
        co_return;
    }
    showListing(*outcome.value);
    std::optional<ChatSummary> chosen;
    for (const ChatSummary &summary : std::as_const(m_chatSummaries)) {
        if (chosenId && summary.id == *chosenId)
            chosen = summary;
    }
    setSelectedChat(chosen);
}

// ---- Selection -------------------------------------------------------------------------------

void AppState::selectBackup(const QString &location)
{
    QMetaObject::invokeMethod(
        this,
        [this, location] {
            std::optional<BackupInfo> chosen;
            for (const BackupInfo &backup : std::as_const(m_backups)) {
                if (!location.isEmpty() && backup.location == location) {
                    chosen = backup;
                    break;
                }
            }
            setSelectedBackup(chosen);
        },
        Qt::QueuedConnection);
}

void AppState::selectChat(qint64 chatId)
{
    QMetaObject::invokeMethod(
        this,
        [this, chatId] {
            std::optional<ChatSummary> chosen;
            for (const ChatSummary &summary : std::as_const(m_chatSummaries)) {
                if (chatId >= 0 && summary.id == chatId) {
                    chosen = summary;
                    break;
                }
            }
            setSelectedChat(chosen);
        },
        Qt::QueuedConnection);
}

void AppState::setSelectedBackup(const std::optional<BackupInfo> &backup)
{
    // Backups are the same when their folders are: choosing the selected one again opens nothing.
    if (backup == m_selectedBackup)
        return;
    m_selectedBackup = backup;
    m_backupList->setSelectedLocation(backup ? backup->location : QString());
    // The search over every conversation, and an export of them all, wait for the new list.
    m_messageSearch->setSession(nullptr, ContactNames::on);
    m_listedSession.reset();
    emit listedSessionChanged();
    emit selectedBackupChanged();
    updateChatColumn();
    openSelectedBackup();
}

void AppState::setSelectedChat(const std::optional<ChatSummary> &chat)
{
    if (chat == m_selectedChat)
        return;
    m_selectedChat = chat;
    m_chatList->setSelectedChatId(chat ? std::optional<qint64>(chat->id) : std::nullopt);
    emit selectedChatChanged();
}

// ---- Opening a backup ------------------------------------------------------------------------

void AppState::openSelectedBackup()
{
    // Whatever was being opened for an earlier selection is superseded from here on.
    m_openFlow.advance();
    if (!m_selectedBackup) {
        // No rows of a backup that is no longer selected stay behind.
        setChatSummaries({});
        setSelectedChat(std::nullopt);
        setIsLoadingChats(false);
        return;
    }
    const BackupInfo backup = *m_selectedBackup;
    if (backup.isDamaged) {
        // The damaged panel shows; only a superseded open's spinner goes.
        setIsLoadingChats(false);
        return;
    }
    setIsLoadingChats(true);
    setLoadError(std::nullopt);
    setChatSummaries({});
    setSelectedChat(std::nullopt);
    // A snapshot unlocked earlier in this run opens from its stored keys.
    if (snapshotNeedsPassword(*m_sessions, backup)) {
        m_unlockFlow.advance();
        m_unlockPrompt->setUnlocking(false);
        m_unlockPrompt->setError(QString());
        m_unlockPrompt->setPendingBackup(backup);
        m_unlockPrompt->setVisible(true);
        setIsLoadingChats(false);
        return;
    }
    loadSelectedBackup(backup);
}

QCoro::Task<> AppState::loadSelectedBackup(BackupInfo backup)
{
    FlowGuard<AppState> guard(this, &AppState::m_openFlow);
    auto loading =
        runInBackground([sessions = m_sessions, backup] { return loadBackupSummaries(*sessions, backup); });
    auto outcome = co_await loading;
    if (!outcome.succeeded())
        qCWarning(lcBackup).noquote().nospace() << QStringLiteral("Load backup failed: ") + outcome.error;
    // A newer selection owns the fields now, the loading flag included.
    if (!guard)
        co_return;
    if (outcome.succeeded()) {
        showListing(*outcome.value);
    } else {
        setLoadError(outcome.error);
    }
    setIsLoadingChats(false);
}

// ---- Password prompt -------------------------------------------------------------------------

void AppState::unlockPendingBackup(const QString &password)
{
    unlockPendingBackupTask(password);
}

QCoro::Task<> AppState::unlockPendingBackupTask(QString password)
{
    if (!m_unlockPrompt->pendingBackup())
        co_return;
    const BackupInfo backup = *m_unlockPrompt->pendingBackup();
    FlowGuard<AppState> guard(this, &AppState::m_unlockFlow);
    const quint64 openTicket = m_openFlow.value();
    m_unlockPrompt->setUnlocking(true);
    m_unlockPrompt->setError(QString());
    // Cancelling stops this wait at once; a derivation still running is then discarded, so a
    // cancelled unlock keeps no keys.
    m_unlockCancel.cancel();
    m_unlockCancel = DerivationCancel();
    // The password goes through exactly as typed, spaces included.
    auto unlocking =
        outcomeOf(unlockSnapshotKeys(backup.location, password, m_sessions->keys(), m_unlockCancel));
    auto unlocked = co_await unlocking;
    if (!guard)
        co_return;
    if (openTicket != m_openFlow.value() || m_unlockPrompt->pendingBackup() != backup) {
        // Cancelled, or another backup was chosen meanwhile: its rows must not appear.
        m_unlockPrompt->setUnlocking(false);
        co_return;
    }
    if (!unlocked.succeeded()) {
        m_unlockPrompt->setError(unlocked.error);
        m_unlockPrompt->setUnlocking(false);
        co_return;
    }
    // Opened with the keys just kept.
    auto loading =
        runInBackground([sessions = m_sessions, backup] { return loadBackupSummaries(*sessions, backup); });
    auto outcome = co_await loading;
    if (!guard)
        co_return;
    if (openTicket != m_openFlow.value() || m_unlockPrompt->pendingBackup() != backup) {
        m_unlockPrompt->setUnlocking(false);
        co_return;
    }
    if (outcome.succeeded()) {
        showListing(*outcome.value);
        m_unlockPrompt->setVisible(false);
        m_unlockPrompt->setPendingBackup(std::nullopt);
        m_unlockPrompt->setUnlocking(false);
    } else {
        m_unlockPrompt->setError(outcome.error);
        m_unlockPrompt->setUnlocking(false);
    }
}

void AppState::cancelPasswordPrompt()
{
    m_unlockCancel.cancel();
    m_unlockFlow.advance();
    m_unlockPrompt->setVisible(false);
    m_unlockPrompt->setPendingBackup(std::nullopt);
    m_unlockPrompt->setUnlocking(false);
}

// ---- Deleting --------------------------------------------------------------------------------

void AppState::deleteBackup(const QString &location)
{
    for (const BackupInfo &backup : std::as_const(m_backups)) {
        if (backup.location == location) {
            deleteBackupTask(backup);
            return;
        }
    }
}

QCoro::Task<> AppState::deleteBackupTask(BackupInfo backup)
{
    FlowGuard<AppState> guard(this);
    auto removal = removeBackupFolder(backup, QStringLiteral("Delete failed: "));
    const bool attempted = co_await removal;
    // A refused delete leaves the selection and the list as they are.
    if (!guard || !attempted)
        co_return;
    if (m_selectedBackup == backup)
        setSelectedBackup(std::nullopt);
    co_await refreshBackups();
}

void AppState::deleteDamagedBackup()
{
    deleteDamagedBackupTask();
}

QCoro::Task<> AppState::deleteDamagedBackupTask()
{
    if (!m_selectedBackup)
        co_return;
    const BackupInfo backup = *m_selectedBackup;
    FlowGuard<AppState> guard(this);
    auto removal = removeBackupFolder(backup, QStringLiteral("Delete damaged backup failed: "));
    const bool attempted = co_await removal;
    if (!guard || !attempted)
        co_return;
    setSelectedBackup(std::nullopt);
    co_await refreshBackups();
}

QCoro::Task<bool> AppState::removeBackupFolder(BackupInfo backup, QString logPrefix)
{
    // A folder Quorlin did not make is only ever read.
    if (backup.source != BackupInfo::Source::appManaged) {
        qCWarning(lcDevice).noquote().nospace()
            << logPrefix + QStringLiteral("the backup at %1 was not made by Quorlin.").arg(backup.location);
        co_return false;
    }
    // Removing a whole phone backup can take a while: keep it off the main thread.
    // Its open session, if any, goes first: it must not be handed out for a folder that is gone.
    m_sessions->forget(backup.location);
    auto removal = runInBackground([backup] { quorlin::deleteBackup(backup); });
    auto outcome = co_await removal;
    if (!outcome.succeeded())
        qCWarning(lcDevice).noquote().nospace() << logPrefix + outcome.error;
    co_return true;
}

// ---- Opened folders --------------------------------------------------------------------------

void AppState::openBackupFolder(const QString &folder)
{
    openBackupFolderTask(folder);
}

void AppState::clearOpenFolderError()
{
    setOpenFolderError(QString());
}

QCoro::Task<> AppState::openBackupFolderTask(QString folder)
{
    FlowGuard<AppState> guard(this);
    setOpenFolderError(QString());
    // Reading the snapshots' plists and sizes touches the disk: keep it off the main thread.
    auto scanning = runInBackground([folder] {
        const QList<BackupInfo> found = sortedNewestFirst(openBackupFolderSnapshots(folder));
        preferences::addOpenedBackupFolder(folder);
        return QFileInfo(found.first().location).canonicalFilePath();
    });
    auto outcome = co_await scanning;
    if (!guard)
        co_return;
    if (!outcome.succeeded()) {
        qCWarning(lcDevice).noquote().nospace()
            << QStringLiteral("Open backup folder failed: ") + outcome.error;
        setOpenFolderError(outcome.error);
        co_return;
    }
    co_await refreshBackups();
    if (!guard)
        co_return;
    // The newest snapshot may be listed by another spelling (as Quorlin's own, say).
    for (const BackupInfo &backup : std::as_const(m_backups)) {
        if (QFileInfo(backup.location).canonicalFilePath() == *outcome.value) {
            setSelectedBackup(backup);
            break;
        }
    }
}

// ---- Field writes ----------------------------------------------------------------------------

void AppState::setDevices(const QList<DeviceInfo> &devices)
{
    if (devices == m_devices)
        return;
    m_devices = devices;
    emit devicesChanged();
}

void AppState::setBackups(const QList<BackupInfo> &backups)
{
    // Backups compare by folder, so an unchanged listing sends nothing.
    if (backups == m_backups)
        return;
    m_backups = backups;
    m_backupList->setBackups(m_backups);
    emit backupsChanged();
}

void AppState::openMessageResult(int row)
{
    const std::optional<MessageHit> hit = m_messageSearch->hitAt(row);
    if (!hit)
        return;
    selectChat(hit->chatId);
    // The choice above lands on the next turn of the event loop; the request follows it.
    QMetaObject::invokeMethod(
        this,
        [this, date = hit->message.date().value_or(QDateTime()), query = m_messageSearch->query()] {
            emit messageWanted(date, query);
        },
        Qt::QueuedConnection);
}

void AppState::showListing(const SnapshotListing &listing)
{
    setChatSummaries(listing.summaries);
    m_messageSearch->setSession(listing.session, listing.names);
    m_listedSession = listing.session;
    m_listedNames = listing.names;
    emit listedSessionChanged();
}

void AppState::setChatSummaries(const QList<ChatSummary> &summaries)
{
    if (summaries == m_chatSummaries)
        return;
    m_chatSummaries = summaries;
    m_chatList->setSummaries(m_chatSummaries);
    emit chatSummariesChanged();
}

void AppState::setIsLoadingChats(bool loading)
{
    if (loading == m_isLoadingChats)
        return;
    m_isLoadingChats = loading;
    emit isLoadingChatsChanged();
    updateChatColumn();
}

void AppState::setLoadError(const std::optional<QString> &error)
{
    if (error == m_loadError)
        return;
    m_loadError = error;
    emit loadErrorChanged();
    updateChatColumn();
}

void AppState::setOpenFolderError(const QString &error)
{
    if (error == m_openFolderError)
        return;
    m_openFolderError = error;
    emit openFolderErrorChanged();
}

AppState::ChatColumn AppState::chatColumn() const
{
    if (!m_selectedBackup)
        return ChatColumn::NoBackup;
    if (m_selectedBackup->isDamaged)
        return ChatColumn::Damaged;
    if (m_isLoadingChats)
        return ChatColumn::Loading;
    if (m_loadError)
        return ChatColumn::Failed;
    return ChatColumn::Chats;
}

void AppState::updateChatColumn()
{
    const ChatColumn column = chatColumn();
    if (column == m_chatColumn)
        return;
    m_chatColumn = column;
    emit chatColumnChanged();
}

// ---- QML values ------------------------------------------------------------------------------

QVariantList AppState::devicesValue() const
{
    QVariantList list;
    for (const DeviceInfo &device : m_devices)
        list.append(toVariantMap(device));
    return list;
}

QVariant AppState::selectedBackupValue() const
{
    return m_selectedBackup ? QVariant(toVariantMap(*m_selectedBackup)) : QVariant();
}

QVariant AppState::selectedChatValue() const
{
    return m_selectedChat ? QVariant(toVariantMap(*m_selectedChat)) : QVariant();
}

} // namespace quorlin
