#include "ui/sheetservices.h"

#include "app/appstate.h"
#include "app/backupdesktopduties.h"
#include "app/backupspacecheck.h"
#include "app/feedbackforms.h"
#include "app/newbackupviewmodel.h"
#include "app/settingsviewmodel.h"
#include "app/storagesettings.h"
#include "app/updaterservice.h"
#include "backup/backupcatalogue.h"
#include "device/mobiledeviceservice.h"
#include "service/feedbackservice.h"
#include "support/desktopnotifier.h"
#include "support/sleepinhibitor.h"
#include "support/supportfolders.h"

#include <QGuiApplication>
#include <QWindow>

namespace quorlin::ui {

SheetServices::SheetServices(AppState &state, MobileDeviceService &devices, QObject *parent)
    : QObject(parent), m_storage(std::make_unique<StorageSettings>()),
      m_settings(std::make_unique<SettingsViewModel>(UpdaterService::shared(), *m_storage)),
      m_feedbackService(std::make_unique<FeedbackService>()),
      m_feedbackForms(std::make_unique<FeedbackForms>(*m_feedbackService, [] { return listBackups(); })),
      m_spaceCheck(std::make_unique<BackupSpaceCheck>(devices, backupsFolder())),
      m_inhibitor(std::make_unique<SleepInhibitor>()), m_notifier(std::make_unique<DesktopNotifier>()),
      m_duties(std::make_unique<BackupDesktopDuties>(
          *state.newBackup(), *devices.progress(), *m_inhibitor, *m_notifier,
          [] { return QGuiApplication::focusWindow() != nullptr; }))
{
    SettingsViewModel::setSharedInstance(m_settings.get());
    // Names on or off: the list and the open conversation are read again with the new choice.
    connect(m_settings.get(), &SettingsViewModel::showContactNamesChanged, &state, &AppState::reloadSelectedBackup);
    FeedbackForms::setSharedInstance(m_feedbackForms.get());
    BackupSpaceCheck::setSharedInstance(m_spaceCheck.get());
}

SheetServices::~SheetServices()
{
    SettingsViewModel::setSharedInstance(nullptr);
    FeedbackForms::setSharedInstance(nullptr);
    BackupSpaceCheck::setSharedInstance(nullptr);
}

} // namespace quorlin::ui
