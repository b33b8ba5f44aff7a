#pragma once

// The objects below the window, as QML sees them. They declare their own QML names; these
// foreign declarations put them into this module.

#include "app/appstate.h"
#include "app/backuplistmodel.h"
#include "app/chatlistmodel.h"
#include "app/newbackupviewmodel.h"
#include "app/updaterservice.h"
#include "device/backupprogress.h"

#include <QJSEngine>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorlin::ui {

struct AppStateForeign {
    Q_GADGET
    QML_FOREIGN(quorlin::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_SINGLETON
};

struct BackupListModelForeign {
    Q_GADGET
    QML_FOREIGN(quorlin::BackupListModel)
    QML_NAMED_ELEMENT(BackupListModel)
    QML_UNCREATABLE("The backup list belongs to AppState")
};

struct ChatListModelForeign {
    Q_GADGET
    QML_FOREIGN(quorlin::ChatListModel)
    QML_NAMED_ELEMENT(ChatListModel)
    QML_UNCREATABLE("The chat list belongs to AppState")
};

struct NewBackupViewModelForeign {
    Q_GADGET
    QML_FOREIGN(quorlin::NewBackupViewModel)
    QML_NAMED_ELEMENT(NewBackupViewModel)
    QML_UNCREATABLE("The new-backup flow belongs to AppState")
};

struct BackupProgressForeign {
    Q_GADGET
    QML_FOREIGN(quorlin::BackupProgress)
    QML_NAMED_ELEMENT(BackupProgress)
    QML_UNCREATABLE("The progress belongs to the device service")
};

// The shared updater: Help › Check for Updates… follows its can-check state.
struct UpdaterServiceForeign {
    Q_GADGET
    QML_FOREIGN(quorlin::UpdaterService)
    QML_NAMED_ELEMENT(Updater)
    QML_SINGLETON

public:
    static quorlin::UpdaterService *create(QQmlEngine *engine, QJSEngine *scriptEngine)
    {
        return quorlin::UpdaterService::create(engine, scriptEngine);
    }
};

} // namespace quorlin::ui
