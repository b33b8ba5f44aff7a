#pragma once

// The objects behind the sheets and the settings window, as QML sees them. They declare their own
// QML names; these foreign declarations put them into this module.

#include "app/backupspacecheck.h"
#include "app/feedbackforms.h"
#include "app/settingsviewmodel.h"
#include "app/storagesettings.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorlin::ui {

struct SettingsViewModelForeign {
    Q_GADGET
    QML_FOREIGN(quorlin::SettingsViewModel)
    QML_NAMED_ELEMENT(SettingsViewModel)
    QML_SINGLETON
};

struct StorageSettingsForeign {
    Q_GADGET
    QML_FOREIGN(quorlin::StorageSettings)
    QML_NAMED_ELEMENT(StorageSettings)
    QML_UNCREATABLE("The storage figures belong to the settings")
};

struct FeedbackFormsForeign {
    Q_GADGET
    QML_FOREIGN(quorlin::FeedbackForms)
    QML_NAMED_ELEMENT(FeedbackForms)
    QML_SINGLETON
};

struct BackupSpaceCheckForeign {
    Q_GADGET
    QML_FOREIGN(quorlin::BackupSpaceCheck)
    QML_NAMED_ELEMENT(BackupSpaceCheck)
    QML_SINGLETON
};

} // namespace quorlin::ui
