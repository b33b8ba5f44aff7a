#pragma once

#include <QDBusConnection>
#include <QUrl>

#include <memory>

class QGuiApplication;
class QQmlApplicationEngine;

namespace quorlin {
class APIClient;
class AppState;
class BackupDesktopDuties;
class BackupSpaceCheck;
class DesktopNotifier;
class FeedbackForms;
class FeedbackService;
class FileManager;
class MobileDeviceService;
class SettingsViewModel;
class SleepInhibitor;
class StorageSettings;
class UpdaterService;
} // namespace quorlin

namespace quorlin::ui {

class ColorSchemePortal;
class Media;
class OfflineNetworkFactory;
class Theme;
struct PictureCaches;

// The one place the window program is wired, shared by the executable and the window tests so
// that both start exactly the same thing.

// Settings that must be in place before the application object exists.
void prepareProcess();

// The family that draws emoji in colour.
inline constexpr auto colourEmojiFamily = "Noto Color Emoji";
// Makes the application font fall back to the colour emoji; after QGuiApplication exists.
void useColourEmoji();

// Names, icon theme and support folders; call once the application object exists.
void prepareApplication(QGuiApplication &app);

[[nodiscard]] QUrl mainWindowUrl();

// The objects that live for the whole run, made and wired here and nowhere else: the device
// service, the application state over it and the backups folder, the settings, the feedback forms,
// the free-space check, the updater and the desktop duties of a running backup (keeping the computer
// awake, notifications). Create it after the application object and before the QML engine, so that
// the engine goes first when both are destroyed.
class WindowProgram {
public:
    WindowProgram();
    ~WindowProgram();
    WindowProgram(const WindowProgram &) = delete;
    WindowProgram &operator=(const WindowProgram &) = delete;

    [[nodiscard]] AppState &state() const { return *m_state; }
    [[nodiscard]] MobileDeviceService &devices() const { return *m_devices; }
    [[nodiscard]] UpdaterService &updater() const { return *m_updater; }
    [[nodiscard]] SettingsViewModel &settings() const { return *m_settings; }
    [[nodiscard]] FeedbackForms &feedbackForms() const { return *m_feedbackForms; }
    [[nodiscard]] BackupSpaceCheck &spaceCheck() const { return *m_spaceCheck; }
    [[nodiscard]] Media &media() const { return *m_media; }
    [[nodiscard]] FileManager &fileManager() const { return *m_fileManager; }
    [[nodiscard]] Theme &theme() const { return *m_theme; }

    // Follows the colour-scheme preference of the settings portal on `bus` (the session bus from
    // the start), in place of the one followed so far.
    void followColorScheme(const QDBusConnection &bus);

    // Hands the state to QML, registers the image provider, takes the engine off the network and
    // loads the main window by its resource URL. False when the main file could not be loaded.
    bool load(QQmlApplicationEngine &engine);

private:
    // In the order of their dependencies: each is destroyed before what it uses.
    std::unique_ptr<MobileDeviceService> m_devices;
    std::unique_ptr<UpdaterService> m_updater;
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<StorageSettings> m_storage;
    std::unique_ptr<SettingsViewModel> m_settings;
    std::unique_ptr<APIClient> m_api;
    std::unique_ptr<FeedbackService> m_feedbackService;
    std::unique_ptr<FeedbackForms> m_feedbackForms;
    std::unique_ptr<BackupSpaceCheck> m_spaceCheck;
    std::unique_ptr<SleepInhibitor> m_inhibitor;
    std::unique_ptr<DesktopNotifier> m_notifier;
    std::unique_ptr<BackupDesktopDuties> m_duties;
    // These outlive the engine, which is made after this object: its image provider decodes into
    // the caches until the engine goes.
    std::unique_ptr<PictureCaches> m_pictures;
    std::unique_ptr<Media> m_media;
    std::unique_ptr<OfflineNetworkFactory> m_network;
    std::unique_ptr<FileManager> m_fileManager;
    std::unique_ptr<Theme> m_theme;
    std::unique_ptr<ColorSchemePortal> m_colorScheme;
};

} // namespace quorlin::ui
