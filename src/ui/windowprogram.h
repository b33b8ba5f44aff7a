#pragma once

#include <QUrl>

#include <memory>

class QGuiApplication;
class QQmlApplicationEngine;

namespace quorlin {
class AppState;
}

namespace quorlin::ui {

class OfflineNetworkFactory;
class SheetServices;

// The one place the window program is wired, shared by the executable and the window tests so
// that both start exactly the same thing.

// Settings that must be in place before the application object exists.
void prepareProcess();

// Names, icon theme and support folders; call once the application object exists.
void prepareApplication(QGuiApplication &app);

[[nodiscard]] QUrl mainWindowUrl();

// The objects that live for the whole run: the application state over the shared device service
// and the backups folder. Create it after the application object and before the QML engine, so
// that the engine goes first when both are destroyed.
class WindowProgram {
public:
    WindowProgram();
    ~WindowProgram();
    WindowProgram(const WindowProgram &) = delete;
    WindowProgram &operator=(const WindowProgram &) = delete;

    [[nodiscard]] AppState &state() const { return *m_state; }

    // Hands the state to QML, registers the image provider, takes the engine off the network and
    // loads the main window by its resource URL. False when the main file could not be loaded.
    bool load(QQmlApplicationEngine &engine);

private:
    std::unique_ptr<AppState> m_state;
    std::unique_ptr<SheetServices> m_sheets;
    // Outlives the engine, which is made after this object.
    std::unique_ptr<OfflineNetworkFactory> m_network;
};

} // namespace quorlin::ui
