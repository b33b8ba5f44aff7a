#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

namespace quorlin {

struct ToolRegistry;
class ToolRunState;
class ToolWorker;

// Runs the libimobiledevice tools as child processes. Every process lives in the one device thread
// (an event loop of its own, started on first use), so no run needs a thread of its own; results
// come back to whichever thread awaits them. Each child gets its own process group and dies with
// Quorlin. Output is cut into lines at line feeds (a carriage return stays inside its line); no
// output is lost: the last line arrives even without a line feed, invalid UTF-8 becomes U+FFFD.
class ToolRunner {
public:
    // Called in the device thread, once per line of standard output or standard error. An
    // exception it throws ends the run with that exception.
    using LineHandler = std::function<void(const QString &line)>;

    // Whether a run takes the registration slot that `cancelRegistered` acts on.
    enum class Registration {
        // Takes the slot unless a backup attempt holds it (the Part's ordinary runs).
        ordinary,
        // A backup attempt: takes the slot and keeps it against ordinary runs while it runs.
        backupAttempt,
        // Never registered: only its own handle cancels it (probes).
        none,
    };

    // One started run: its result, and a cancel that reaches only this process.
    class Run {
    public:
        explicit Run(std::shared_ptr<ToolRunState> state) : m_state(std::move(state)) {}
        // The standard output in capture mode, empty in streaming mode; fails with
        // MobileDeviceError (commandFailed, backupCancelled), ToolProcessError or the handler's
        // exception.
        [[nodiscard]] QFuture<QString> result() const;
        // SIGTERM now and SIGKILL after the kill delay, while this same process still runs. The
        // run then fails with backupCancelled, whatever the tool's exit status.
        void cancel() const;

    private:
        std::shared_ptr<ToolRunState> m_state;
    };

    explicit ToolRunner(QString toolsFolder);
    ~ToolRunner();
    ToolRunner(const ToolRunner &) = delete;
    ToolRunner &operator=(const ToolRunner &) = delete;

    [[nodiscard]] const QString &toolsFolder() const { return m_toolsFolder; }
    // The tool of that exact name in the tools folder; throws binaryNotFound.
    [[nodiscard]] QString locateTool(const QString &name) const;

    // Starts the tool with "LD_LIBRARY_PATH" set to the "lib" folder beside it. With a handler
    // the output streams to it (streaming mode); without one it is collected to its end.
    // Throws binaryNotFound at once when the tool is missing.
    Run start(const QString &name, const QStringList &arguments, LineHandler handler = {},
              Registration registration = Registration::ordinary);
    // start() awaited.
    QCoro::Task<QString> run(QString name, QStringList arguments, LineHandler handler = {},
                             Registration registration = Registration::ordinary);

    // Cancels the registered run. Returns false, and only remembers the request until the next
    // registered run starts, when nothing is registered.
    bool cancelRegistered();
    [[nodiscard]] bool wasCancelled() const;
    [[nodiscard]] bool hasRegisteredProcess() const;

    // The grace period between SIGTERM and SIGKILL; injectable so tests need not wait.
    void setKillDelay(std::chrono::milliseconds delay);
    [[nodiscard]] std::chrono::milliseconds killDelay() const;

private:
    QString m_toolsFolder;
    // The registration slot and the kill delay, shared with the runs that may outlive the runner.
    std::shared_ptr<ToolRegistry> m_registry;
    ToolWorker *m_worker; // lives in the device thread and is released there
};

} // namespace quorlin
