#pragma once

#include <QObject>

#include <memory>

class QSocketNotifier;

namespace quorlin {

// Ends the program cleanly on SIGINT, SIGTERM (what a log-out sends) and SIGHUP, so that its
// normal clean-up runs, above all the removal of plaintext taken out of encrypted backups. The
// handler only notes the signal and writes a byte to a socket pair; a QSocketNotifier on the main
// thread reads it, emits quitRequested and ends the event loop with 128 + the signal's number, the
// status a shell expects. Code that blocks the main thread outside the event loop waits through
// waitReadable() and stops when a signal arrives. One instance at a time, made after the
// application object.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override; // restores the handlers it replaced

    // The first of the three signals received while an instance was installed; 0 for none.
    [[nodiscard]] static int received();

    // Waits until `fd` is readable (or at its end) or a quit signal arrives; false for the signal.
    // A negative `fd` waits for the signal alone. Returns true at once without an instance.
    [[nodiscard]] static bool waitReadable(int fd);

    // Throws QuitRequested when a quit signal has arrived: the check between steps of work that
    // runs outside the event loop.
    static void throwIfReceived();

signals:
    void quitRequested(int signal);

private:
    void readSignal();

    std::unique_ptr<QSocketNotifier> m_notifier;
};

// Thrown by work interrupted by a quit signal. Deliberately not a std::exception: the commands'
// error handlers do not take it for a failure to report, and it reaches the program's top.
struct QuitRequested {
    int signal = 0;
    [[nodiscard]] int exitStatus() const { return 128 + signal; }
};

} // namespace quorlin
