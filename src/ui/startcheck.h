#pragma once

class QQmlApplicationEngine;

namespace quorlin {
class AppState;
}

namespace quorlin::ui {

// QUORLIN_CHECK_START=1 turns a start of the window program into a check of what it loads at run
// time: the main window and every sheet, dialog and window once, the file and folder dialogs
// included. Any warning or load error on the way fails it, by name. The install test runs it in a
// bare system, where a QML module or plugin missing from the package's dependencies shows up here
// instead of as a window that never opens.
class StartCheck {
public:
    // Reads the variable and, when it is set, starts collecting warnings. Make it before the
    // application object, whose own set-up may warn.
    StartCheck();
    ~StartCheck();
    StartCheck(const StartCheck &) = delete;
    StartCheck &operator=(const StartCheck &) = delete;

    [[nodiscard]] bool requested() const { return m_requested; }

    // Waits for the start-up work to settle, opens and closes each sheet, dialog and window of the
    // loaded main window, and reports. Returns the exit status: 0 when nothing warned.
    int run(QQmlApplicationEngine &engine, AppState &state);

private:
    bool m_requested = false;
};

} // namespace quorlin::ui
