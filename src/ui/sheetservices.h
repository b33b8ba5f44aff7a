#pragma once

#include <QObject>

#include <memory>

namespace quorlin {
class AppState;
class BackupDesktopDuties;
class BackupSpaceCheck;
class DesktopNotifier;
class FeedbackForms;
class FeedbackService;
class MobileDeviceService;
class SettingsViewModel;
class SleepInhibitor;
class StorageSettings;
} // namespace quorlin

namespace quorlin::ui {

// The objects behind the sheets and the settings window, made once for the whole run and handed
// to QML: the settings, the feedback forms, the free-space check, and the desktop duties of a
// running backup (keeping the computer awake, notifications).
class SheetServices : public QObject {
    Q_OBJECT

public:
    SheetServices(AppState &state, MobileDeviceService &devices, QObject *parent = nullptr);
    ~SheetServices() override;

    [[nodiscard]] FeedbackForms &feedbackForms() const { return *m_feedbackForms; }

private:
    std::unique_ptr<StorageSettings> m_storage;
    std::unique_ptr<SettingsViewModel> m_settings;
    std::unique_ptr<FeedbackService> m_feedbackService;
    std::unique_ptr<FeedbackForms> m_feedbackForms;
    std::unique_ptr<BackupSpaceCheck> m_spaceCheck;
    std::unique_ptr<SleepInhibitor> m_inhibitor;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<BackupDesktopDuties> m_duties;
};

} // namespace quorlin::ui
