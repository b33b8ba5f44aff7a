/*
 * Runs the export of every conversation of the listed snapshot. choose stores a format and asks
 * for a folder; exportTo checks the folder and starts runExport, which runs an ExportAllRun on a
 * background thread. The run's callback stores only the latest step in a mutex-guarded state that
 * a 100 ms timer reads on the main thread. When the run returns, the working state is cleared and
 * setOutcome publishes a summary or an error together with the folder. The guard tested after the
 * await decides whether the coroutine may still update the controller.
 */
#include "app/exportallcontroller.h"

#include "app/appstate.h"
#include "app/backgroundwork.h"
#include "app/exportformats.h"
#include "snapshot/exportall.h"
#include "snapshot/exportdestination.h"

#include <QDir>
#include <QMutex>

namespace quorlin {

// What the run reports from the pool, read by the controller on a timer: the latest step only.
struct ExportAllProgressState {
    // Taken by the callback on the worker side and by readProgress on the main thread.
    QMutex mutex;
    ExportAllProgress latest;
    // Stays false until the first report, so readProgress leaves "Preparing…" in place until then.
    bool reported = false;
};

ExportAllController::ExportAllController(QObject *parent) : QObject(parent)
{
    // Reading ten times a second caps main-thread updates, however often the run reports.
    m_progressTimer.setInterval(100);
    connect(&m_progressTimer, &QTimer::timeout, this, &ExportAllController::readProgress);
}

ExportAllController::~ExportAllController()
{
    // A run still writing finishes its conversation and stops; nothing reports to this object.
    if (m_run)
        m_run->cancel();
}

void ExportAllController::useState(AppState *state)
{
    // Cutting every connection from the old state keeps its listedSessionChanged from still
    // reaching this controller.
    if (m_state)
        disconnect(m_state, nullptr, this, nullptr);
    m_state = state;
    if (m_state)
        connect(m_state, &AppState::listedSessionChanged, this, &ExportAllController::canExportChanged);
    // Emitted even for the same or a null state, so bindings read canExport again.
    emit canExportChanged();
}

QVariantList ExportAllController::formats() const
{
    return exportFormatCards(ExportScope::everyConversation);
}

bool ExportAllController::canExport() const
{
    return m_state && m_state->listedSession() != nullptr;
}

QString ExportAllController::workingFormat() const
{
    return m_working ? exportFormatKey(*m_working) : QString();
}

void ExportAllController::choose(const QString &formatKey)
{
    const std::optional<ExportFormat> format = exportFormatFromKey(formatKey);
    // A pick while exporting is ignored; a pick while another choice is pending replaces it.
    if (!format || isWorking())
        return;
    m_pendingFormat = format;
    emit folderWanted();
}

void ExportAllController::cancelChoice()
{
    m_pendingFormat.reset();
}

void ExportAllController::exportTo(const QUrl &folder)
{
    // The pending format is taken and cleared first, so each folder answer is used at most once,
    // even when it is rejected below.
    const std::optional<ExportFormat> format = std::exchange(m_pendingFormat, std::nullopt);
    if (!format || isWorking())
        return;
    if (!folder.isLocalFile() || folder.toLocalFile().isEmpty()) {
        setOutcome(QString(), QStringLiteral("Choose a folder on this computer to export to."), QString());
        emit finished(false);
        return;
    }
    // cleanPath tidies separators and redundant parts before the run receives the path.
    runExport(*format, QDir::cleanPath(folder.toLocalFile()));
}

void ExportAllController::cancel()
{
    if (m_run)
        m_run->cancel();
}

void ExportAllController::reset()
{
    if (!isWorking())
        setOutcome(QString(), QString(), QString());
}

QCoro::Task<> ExportAllController::runExport(ExportFormat format, QString folder)
{
    // Checked here because the listed session can change between choose and this call.
    if (!canExport()) {
        setOutcome(QString(), QStringLiteral("There are no conversations to export."), QString());
        emit finished(false);
        co_return;
    }
    FlowGuard<ExportAllController> guard(this, &ExportAllController::m_flow);
    ExportAllSettings settings;
    settings.format = format;
    settings.folder = folder;
    settings.options = storedExportOptions();
    settings.names = m_state->listedNames();
    // The run and the progress state are shared pointers, and the worker lambda and the callback
    // hold their own references to them.
    auto run = std::make_shared<ExportAllRun>(m_state->listedSession(), settings);
    auto progress = std::make_shared<ExportAllProgressState>();
    run->setProgressCallback([progress](const ExportAllProgress &step) {
        const QMutexLocker lock(&progress->mutex);
        progress->latest = step;
        progress->reported = true;
    });
    m_run = run;
    m_progress = progress;
    m_working = format;
    setOutcome(QString(), QString(), QString());
    m_progressText = QStringLiteral("Preparing…");
    m_progressFraction = 0;
    emit workingChanged();
    emit progressChanged();
    m_progressTimer.start();

    // The destructor and cancel reach this same run through m_run.
    auto running = runInBackground([run] { return run->run(); });
    const auto outcome = co_await running;
    // Past the await, the controller is updated only if the guard still holds.
    if (!guard)
        co_return;
    m_progressTimer.stop();
    m_run.reset();
    m_progress.reset();
    m_working.reset();
    m_progressText.clear();
    m_progressFraction = 0;
    emit workingChanged();
    emit progressChanged();
    if (!outcome.succeeded()) {
        setOutcome(QString(), outcome.error, folder);
        emit finished(false);
        co_return;
    }
    QString summary = exportSummaryText(*outcome.value);
    // A cancelled run still reports what it wrote, prefixed with "Stopped. ", and finished reports
    // false.
    if (outcome.value->cancelled)
        summary = QStringLiteral("Stopped. ") + summary;
    setOutcome(summary, QString(), folder);
    emit finished(!outcome.value->cancelled);
}

void ExportAllController::readProgress()
{
    if (!m_progress)
        return;
    ExportAllProgress step;
    {
        const QMutexLocker lock(&m_progress->mutex);
        if (!m_progress->reported)
            return;
        step = m_progress->latest;
    }
    const QString text =
        step.count > 0
            ? QStringLiteral("Conversation %1 of %2: %3").arg(step.index + 1).arg(step.count).arg(step.title)
            : QStringLiteral("Preparing…");
    // index counts from 0 and is the conversation being written: index 2 of 4 shows "Conversation
    // 3 of 4" and a fraction of 0.5.
    const double fraction = step.count > 0 ? double(step.index) / double(step.count) : 0;
    // Adding 1 to both sides keeps qFuzzyCompare usable near zero, where comparing 0 with 0 would
    // fail. An unchanged step emits nothing.
    if (text == m_progressText && qFuzzyCompare(1 + fraction, 1 + m_progressFraction))
        return;
    m_progressText = text;
    m_progressFraction = fraction;
    emit progressChanged();
}

void ExportAllController::setOutcome(const QString &summary, const QString &error, const QString &folder)
{
    // Only a real change emits outcomeChanged, so resetting an already clear outcome is silent.
    if (summary == m_summaryText && error == m_errorMessage && folder == m_folder)
        return;
    m_summaryText = summary;
    m_errorMessage = error;
    m_folder = folder;
    emit outcomeChanged();
}

} // namespace quorlin
