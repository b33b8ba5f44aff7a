#include "device/toolrunner.h"

#include "device/linesplitter.h"
#include "device/mobiledeviceerror.h"
#include "device/toolprocesserror.h"

#include <QCoreApplication>
#include <QCoroFuture>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QProcess>
#include <QPromise>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace quorlin {

struct ToolRegistry {
    QMutex lock; // guards the three fields below, held only for their assignments
    std::shared_ptr<ToolRunState> registered;
    bool registeredIsBackup = false;
    bool wasCancelled = false;
    std::atomic<qint64> killDelayMilliseconds{1500};
};

// One run, shared by the caller's handle, the registration slot and the device thread.
class ToolRunState {
public:
    QString name;
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;
    ToolRunner::LineHandler handler;
    std::shared_ptr<ToolRegistry> registry;
    QObject *worker = nullptr;

    QPromise<QString> promise;
    QFuture<QString> future = promise.future();
    std::atomic<bool> cancelled{false};

    // Device thread only.
    QPointer<QProcess> process;
    LineSplitter splitters[2];
    QByteArray captured[2];
    // In streaming mode, the end of what the tool wrote to standard error: the failure's details.
    QByteArray errorTail;
    std::exception_ptr handlerError;
    bool finished = false;

    ~ToolRunState()
    {
        // A run whose device thread went away still ends, so that no awaiting flow hangs.
        if (!finished) {
            promise.setException(std::make_exception_ptr(
                ToolProcessError(QStringLiteral("%1 was stopped because Quorlin is closing.").arg(name))));
            promise.finish();
        }
    }
    void requestCancel(const std::shared_ptr<ToolRunState> &self);
};

// The device thread's half of the runner: owns the QProcess objects.
class ToolWorker : public QObject {
public:
    ~ToolWorker() override;
    void launch(const std::shared_ptr<ToolRunState> &state);
    static void terminate(const std::shared_ptr<ToolRunState> &state);

private:
    static void readChannel(const std::shared_ptr<ToolRunState> &state, int channel);
    static void deliver(const std::shared_ptr<ToolRunState> &state, int channel, const QByteArray &bytes,
                        bool atEnd);
    static void conclude(const std::shared_ptr<ToolRunState> &state, std::exception_ptr error, int exitCode);

    // The runs this worker started, to end those still going when it goes.
    std::vector<std::weak_ptr<ToolRunState>> m_runs;
};

namespace {

// The one long-lived thread in which every tool process is started. A child dies with the thread
// that forked it (PR_SET_PDEATHSIG), so this thread lives as long as the program.
QThread *deviceThread()
{
    static QThread *thread = [] {
        auto *created = new QThread;
        created->setObjectName(QStringLiteral("device"));
        created->start();
        qAddPostRoutine([] {
            deviceThread()->quit();
            deviceThread()->wait();
        });
        return created;
    }();
    return thread;
}

void signalGroup(qint64 pid, int signalNumber)
{
    if (pid <= 0)
        return;
    // The child leads its own process group; the whole group goes, the tool's helpers included.
    if (::kill(-pid_t(pid), signalNumber) != 0)
        ::kill(pid_t(pid), signalNumber);
}

// "execve: Permission denied" and the like: the operating system's reason only.
QString startFailureReason(const QString &errorString)
{
    const qsizetype colon = errorString.lastIndexOf(QStringLiteral(": "));
    return colon >= 0 ? errorString.mid(colon + 2) : errorString;
}

} // namespace

void ToolRunState::requestCancel(const std::shared_ptr<ToolRunState> &self)
{
    cancelled.store(true);
    QMetaObject::invokeMethod(
        worker, [self] { ToolWorker::terminate(self); }, Qt::QueuedConnection);
}

void ToolWorker::launch(const std::shared_ptr<ToolRunState> &state)
{
    if (state->cancelled.load()) {
        conclude(state, std::make_exception_ptr(MobileDeviceError::backupCancelled()), 0);
        return;
    }
    std::erase_if(m_runs, [](const std::weak_ptr<ToolRunState> &run) {
        const auto running = run.lock();
        return !running || running->finished;
    });
    m_runs.push_back(state);
    auto *process = new QProcess(this);
    state->process = process;
    process->setProgram(state->program);
    process->setArguments(state->arguments);
    process->setProcessEnvironment(state->environment);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setChildProcessModifier([] {
        // Runs in the child between fork and exec: only async-signal-safe calls.
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    // A cancel that arrived while the process was starting takes effect once it runs.
    connect(process, &QProcess::started, process, [state] {
        if (state->cancelled.load())
            terminate(state);
    });
    connect(process, &QProcess::readyReadStandardOutput, process, [state] { readChannel(state, 0); });
    connect(process, &QProcess::readyReadStandardError, process, [state] { readChannel(state, 1); });
    connect(process, &QProcess::finished, process, [state](int exitCode, QProcess::ExitStatus) {
        readChannel(state, 0);
        readChannel(state, 1);
        conclude(state, nullptr, exitCode);
    });
    connect(process, &QProcess::errorOccurred, process, [state](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || !state->process)
            return;
        conclude(state,
                 std::make_exception_ptr(ToolProcessError(
                     QStringLiteral("Could not start %1: %2")
                         .arg(state->name, startFailureReason(state->process->errorString())))),
                 -1);
    });
    process->start();
}

ToolWorker::~ToolWorker()
{
    // Quorlin is closing: a tool still running goes now with its helpers, and is reaped here. Its
    // run ends as stopped by the closing, not as the tool's own failure from being killed.
    for (const auto &weak : std::exchange(m_runs, {})) {
        const std::shared_ptr<ToolRunState> state = weak.lock();
        if (!state || state->finished)
            continue;
        const QPointer<QProcess> process = state->process;
        conclude(state,
                 std::make_exception_ptr(ToolProcessError(
                     QStringLiteral("%1 was stopped because Quorlin is closing.").arg(state->name))),
                 -1);
        if (process && process->state() != QProcess::NotRunning) {
            signalGroup(process->processId(), SIGKILL);
            process->waitForFinished(5000);
        }
    }
}

void ToolWorker::terminate(const std::shared_ptr<ToolRunState> &state)
{
    QProcess *process = state->process;
    if (!process || process->state() == QProcess::NotRunning)
        return;
    signalGroup(process->processId(), SIGTERM);
    const auto delay = std::chrono::milliseconds(state->registry->killDelayMilliseconds.load());
    // The timer belongs to this very process object: once it has finished and gone, no signal
    // can reach a process that took over its id.
    QTimer::singleShot(delay, process, [process] {
        if (process->state() != QProcess::NotRunning)
            signalGroup(process->processId(), SIGKILL);
    });
}

void ToolWorker::readChannel(const std::shared_ptr<ToolRunState> &state, int channel)
{
    QProcess *process = state->process;
    if (!process)
        return;
    process->setReadChannel(channel == 0 ? QProcess::StandardOutput : QProcess::StandardError);
    const QByteArray bytes = process->readAll();
    if (!bytes.isEmpty())
        deliver(state, channel, bytes, false);
}

void ToolWorker::deliver(const std::shared_ptr<ToolRunState> &state, int channel, const QByteArray &bytes,
                         bool atEnd)
{
    if (!state->handler) {
        state->captured[channel].append(bytes);
        return;
    }
    if (channel == 1) {
        constexpr qsizetype errorTailBytes = 2048;
        state->errorTail.append(bytes);
        if (state->errorTail.size() > errorTailBytes) {
            // Whole lines only: the cut one at the front goes.
            state->errorTail = state->errorTail.right(errorTailBytes);
            state->errorTail.remove(0, state->errorTail.indexOf('\n') + 1);
        }
    }
    if (state->handlerError)
        return;
    try {
        if (atEnd)
            state->splitters[channel].finish(state->handler);
        else
            state->splitters[channel].feed(bytes, state->handler);
    } catch (...) {
        // The handler's failure is the run's failure; the tool has nothing more to say.
        state->handlerError = std::current_exception();
        terminate(state);
    }
}

void ToolWorker::conclude(const std::shared_ptr<ToolRunState> &state, std::exception_ptr error, int exitCode)
{
    if (state->finished)
        return;
    if (!error) {
        deliver(state, 0, {}, true);
        deliver(state, 1, {}, true);
    }
    state->finished = true;
    {
        QMutexLocker locker(&state->registry->lock);
        if (state->registry->registered == state) {
            state->registry->registered.reset();
            state->registry->registeredIsBackup = false;
        }
    }
    if (!error && state->handlerError)
        error = state->handlerError;
    else if (!error && state->cancelled.load())
        error = std::make_exception_ptr(MobileDeviceError::backupCancelled());
    else if (!error && exitCode != 0)
        error = std::make_exception_ptr(
            MobileDeviceError::commandFailed(state->name,
                                             state->handler ? QString::fromUtf8(state->errorTail).trimmed()
                                                            : QString::fromUtf8(state->captured[1]),
                                             exitCode));

    if (error)
        state->promise.setException(error);
    else
        state->promise.addResult(state->handler ? QString() : QString::fromUtf8(state->captured[0]));
    state->promise.finish();
    if (state->process)
        state->process->deleteLater();
    state->process = nullptr;
}

QFuture<QString> ToolRunner::Run::result() const
{
    return m_state->future;
}

void ToolRunner::Run::cancel() const
{
    m_state->requestCancel(m_state);
}

ToolRunner::ToolRunner(QString toolsFolder)
    : m_toolsFolder(std::move(toolsFolder)), m_registry(std::make_shared<ToolRegistry>()),
      m_worker(new ToolWorker)
{
    m_worker->moveToThread(deviceThread());
}

ToolRunner::~ToolRunner()
{
    // Releasing the worker in its own thread ends the processes it still owns.
    m_worker->deleteLater();
}

QString ToolRunner::locateTool(const QString &name) const
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        throw MobileDeviceError::binaryNotFound(name);
    const QString path = m_toolsFolder + QLatin1Char('/') + name;
    const QFileInfo info(path);
    if (!info.exists() || info.isDir())
        throw MobileDeviceError::binaryNotFound(name);
    return path;
}

ToolRunner::Run ToolRunner::start(const QString &name, const QStringList &arguments, LineHandler handler,
                                  Registration registration)
{
    const QString path = locateTool(name);
    auto state = std::make_shared<ToolRunState>();
    state->name = name;
    state->program = path;
    state->arguments = arguments;
    state->environment = QProcessEnvironment::systemEnvironment();
    state->environment.insert(QStringLiteral("LD_LIBRARY_PATH"),
                              QFileInfo(path).absolutePath() + QStringLiteral("/lib"));
    state->handler = std::move(handler);
    state->registry = m_registry;
    state->worker = m_worker;
    state->promise.start();

    if (registration != Registration::none) {
        QMutexLocker locker(&m_registry->lock);
        const bool isBackup = registration == Registration::backupAttempt;
        // While a backup attempt runs, other tools run unregistered so that cancelling still ends
        // the backup.
        if (isBackup || !m_registry->registeredIsBackup) {
            m_registry->registered = state;
            m_registry->registeredIsBackup = isBackup;
            m_registry->wasCancelled = false;
        }
    }
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker, state] { static_cast<ToolWorker *>(worker)->launch(state); },
        Qt::QueuedConnection);
    return Run(state);
}

QCoro::Task<QString> ToolRunner::run(QString name, QStringList arguments, LineHandler handler,
                                     Registration registration)
{
    const Run started = start(name, arguments, std::move(handler), registration);
    const QFuture<QString> result = started.result();
    co_return co_await result;
}

bool ToolRunner::cancelRegistered()
{
    std::shared_ptr<ToolRunState> registered;
    {
        QMutexLocker locker(&m_registry->lock);
        m_registry->wasCancelled = true;
        registered = m_registry->registered;
    }
    if (!registered)
        return false;
    registered->requestCancel(registered);
    return true;
}

bool ToolRunner::wasCancelled() const
{
    QMutexLocker locker(&m_registry->lock);
    return m_registry->wasCancelled;
}

bool ToolRunner::hasRegisteredProcess() const
{
    QMutexLocker locker(&m_registry->lock);
    return m_registry->registered != nullptr;
}

void ToolRunner::setKillDelay(std::chrono::milliseconds delay)
{
    m_registry->killDelayMilliseconds.store(delay.count());
}

std::chrono::milliseconds ToolRunner::killDelay() const
{
    return std::chrono::milliseconds(m_registry->killDelayMilliseconds.load());
}

} // namespace quorlin
