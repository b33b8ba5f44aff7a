#pragma once

#include "app/backuplistmodel.h"
#include "app/chatlistmodel.h"
#include "app/messagesearchmodel.h"
#include "app/unlockprompt.h"
#include "backup/backupunlock.h"
#include "model/backupinfo.h"
#include "model/deviceinfo.h"
#include "reader/chatsummary.h"
#include "snapshot/snapshotaccess.h"
#include "support/flowguard.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace quorlin {

class MobileDeviceService;
class NewBackupViewModel;
class SnapshotSessions;

// The one application-wide state: connected devices, the backups on disk, the backup and
// conversation chosen, the conversations of the opened backup, and the password prompt. Lives on
// the main thread; slow work runs on the thread pool and its results are applied here.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Records reach QML as maps of their fields, the backups and conversations through the list
    // models; C++ reads the typed accessors below.
    Q_PROPERTY(QVariantList devices READ devicesValue NOTIFY devicesChanged)
    Q_PROPERTY(QVariant selectedBackup READ selectedBackupValue NOTIFY selectedBackupChanged)
    Q_PROPERTY(QVariant selectedChat READ selectedChatValue NOTIFY selectedChatChanged)
    Q_PROPERTY(QString loadError READ loadErrorText NOTIFY loadErrorChanged)
    // The password sheet of an encrypted snapshot.
    Q_PROPERTY(quorlin::UnlockPrompt *unlockPrompt READ unlockPrompt CONSTANT)
    // Why the folder chosen with "Open Backup Folder…" was not opened; empty when it was.
    Q_PROPERTY(QString openFolderError READ openFolderError NOTIFY openFolderErrorChanged)
    // What the chat list column shows, decided from the fields above.
    Q_PROPERTY(ChatColumn chatColumn READ chatColumn NOTIFY chatColumnChanged)
    Q_MOC_INCLUDE("app/newbackupviewmodel.h")
    Q_PROPERTY(quorlin::NewBackupViewModel *newBackup READ newBackup CONSTANT)
    Q_PROPERTY(quorlin::BackupListModel *backupList READ backupList CONSTANT)
    Q_PROPERTY(quorlin::ChatListModel *chatList READ chatList CONSTANT)
    // The messages of every conversation that hold what the chat list's search field says.
    Q_PROPERTY(quorlin::MessageSearchModel *messageSearch READ messageSearch CONSTANT)

public:
    enum class ChatColumn { NoBackup, Damaged, Loading, Failed, Chats };
    Q_ENUM(ChatColumn)

    // backupsRoot is the folder the catalogue lists (the backups folder; tests pass their own).
    AppState(MobileDeviceService &deviceService, QString backupsRoot, QObject *parent = nullptr);
    ~AppState() override;

    // The program's own object (HandedInstance), for QML.
    static AppState *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] const QList<DeviceInfo> &devices() const { return m_devices; }
    [[nodiscard]] const QList<BackupInfo> &backups() const { return m_backups; }
    [[nodiscard]] const std::optional<BackupInfo> &selectedBackup() const { return m_selectedBackup; }
    [[nodiscard]] const std::optional<ChatSummary> &selectedChat() const { return m_selectedChat; }
    [[nodiscard]] const QList<ChatSummary> &chatSummaries() const { return m_chatSummaries; }
    [[nodiscard]] bool isLoadingChats() const { return m_isLoadingChats; }
    // The snapshots this window has open, shared by the conversation list and the conversation.
    [[nodiscard]] const std::shared_ptr<SnapshotSessions> &snapshotSessions() const { return m_sessions; }
    [[nodiscard]] const std::optional<QString> &loadError() const { return m_loadError; }
    [[nodiscard]] UnlockPrompt *unlockPrompt() const { return m_unlockPrompt; }
    [[nodiscard]] QString openFolderError() const { return m_openFolderError; }
    [[nodiscard]] ChatColumn chatColumn() const;
    [[nodiscard]] NewBackupViewModel *newBackup() const { return m_newBackup; }
    [[nodiscard]] BackupListModel *backupList() const { return m_backupList; }
    [[nodiscard]] ChatListModel *chatList() const { return m_chatList; }
    [[nodiscard]] MessageSearchModel *messageSearch() const { return m_messageSearch; }
    // The session the shown conversation list was read through, and how it named people; none
    // while no list is shown. What an export of every conversation reads.
    [[nodiscard]] const std::shared_ptr<SnapshotSession> &listedSession() const { return m_listedSession; }
    [[nodiscard]] ContactNames listedNames() const { return m_listedNames; }
    [[nodiscard]] MobileDeviceService &deviceService() const { return m_deviceService; }

    // Re-lists the connected devices; a failure is logged and reads as no device.
    QCoro::Task<> refreshDevices();
    // Re-lists the backups newest first and selects the newest when nothing is selected: those of
    // the backups folder, then those of the opened folders that are not among them.
    QCoro::Task<> refreshBackups();
    // Devices, backups, then the first-launch welcome (the new-backup sheet opens once).
    QCoro::Task<> runStartup();

    // Writes the selection now; a change of backup opens it (the lists use selectBackup()).
    void setSelectedBackup(const std::optional<BackupInfo> &backup);
    void setSelectedChat(const std::optional<ChatSummary> &chat);

    // Flows; each returns once its result has been applied (or dropped as superseded).
    QCoro::Task<> unlockPendingBackupTask(QString password);
    QCoro::Task<> deleteBackupTask(BackupInfo backup);
    QCoro::Task<> deleteDamagedBackupTask();
    // Lists the backups of a folder Quorlin did not make, read-only, remembers the folder and
    // selects its newest snapshot; or sets openFolderError when it holds none.
    QCoro::Task<> openBackupFolderTask(QString folder);
    QCoro::Task<> reloadSelectedBackupTask();

public slots:
    // The start-up task, run when the main window is first shown.
    void startUp();
    // The sidebar's refresh button: devices, then backups.
    void refresh();
    // A list's choice, written on the next turn of the event loop, not inside the list's update.
    // An empty location, or one that is not listed, clears the selection.
    void selectBackup(const QString &location);
    // A negative id, or one not among the conversations, clears the selection.
    void selectChat(qint64 chatId);
    void unlockPendingBackup(const QString &password);
    void cancelPasswordPrompt();
    // Only a listed backup that Quorlin made can be deleted.
    void deleteBackup(const QString &location);
    void deleteDamagedBackup();
    void openBackupFolder(const QString &folder);
    void clearOpenFolderError();
    // Reads the selected backup's conversation list again, keeping the chosen conversation (which
    // then loads again): what a change of the names setting needs. A failure keeps the list shown.
    void reloadSelectedBackup();
    // A result of the search over every conversation: its conversation is chosen, and the
    // conversation view is asked to show that message with the search's words found in it.
    void openMessageResult(int row);

signals:
    void devicesChanged();
    void backupsChanged();
    void selectedBackupChanged();
    void selectedChatChanged();
    void chatSummariesChanged();
    void isLoadingChatsChanged();
    void loadErrorChanged();
    void openFolderErrorChanged();
    void chatColumnChanged();
    // A conversation list was shown, or the one shown went: what can be exported changed.
    void listedSessionChanged();
    // The conversation view shows the message of that instant holding the query, once the chosen
    // conversation is there.
    void messageWanted(const QDateTime &date, const QString &query);

private:
    void openSelectedBackup();
    QCoro::Task<> loadSelectedBackup(BackupInfo backup);
    // After a backup: the list again, with the device's newest backup chosen.
    QCoro::Task<> selectNewestBackupOf(QString udid);
    // False, with nothing touched, for a backup Quorlin did not make.
    QCoro::Task<bool> removeBackupFolder(BackupInfo backup, QString logPrefix);

    void setDevices(const QList<DeviceInfo> &devices);
    void setBackups(const QList<BackupInfo> &backups);
    void setChatSummaries(const QList<ChatSummary> &summaries);
    void showListing(const SnapshotListing &listing);
    void setIsLoadingChats(bool loading);
    void setLoadError(const std::optional<QString> &error);
    void setOpenFolderError(const QString &error);
    void updateChatColumn();

    [[nodiscard]] QVariantList devicesValue() const;
    [[nodiscard]] QVariant selectedBackupValue() const;
    [[nodiscard]] QVariant selectedChatValue() const;
    [[nodiscard]] QString loadErrorText() const { return m_loadError.value_or(QString()); }

    MobileDeviceService &m_deviceService;
    QString m_backupsRoot;
    std::shared_ptr<SnapshotSessions> m_sessions;

    QList<DeviceInfo> m_devices;
    QList<BackupInfo> m_backups;
    std::optional<BackupInfo> m_selectedBackup;
    std::optional<ChatSummary> m_selectedChat;
    QList<ChatSummary> m_chatSummaries;
    bool m_isLoadingChats = false;
    std::optional<QString> m_loadError;
    QString m_openFolderError;
    ChatColumn m_chatColumn = ChatColumn::NoBackup;

    // Each selection change starts a new generation; a load finishing under an older one is
    // dropped, so a slow backup's conversations never appear under another selection.
    FlowGeneration m_openFlow;
    FlowGeneration m_unlockFlow;
    // Stops waiting for the key derivation of the unlock in progress.
    DerivationCancel m_unlockCancel;

    NewBackupViewModel *m_newBackup;
    UnlockPrompt *m_unlockPrompt;
    BackupListModel *m_backupList;
    ChatListModel *m_chatList;
    MessageSearchModel *m_messageSearch;
    std::shared_ptr<SnapshotSession> m_listedSession;
    ContactNames m_listedNames = ContactNames::on;
};

} // namespace quorlin
