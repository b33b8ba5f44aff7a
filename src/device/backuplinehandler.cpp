#include "device/backuplinehandler.h"

#include "device/backupoutput.h"
#include "device/backupprogress.h"
#include "device/logbuffer.h"

#include <QMetaObject>

#include <cmath>

namespace quorlin {

namespace {

// The progress record belongs to the main thread; every change travels there as a task of its own.
template <typename Change> void post(BackupProgress &progress, Change change)
{
    QMetaObject::invokeMethod(
        &progress, [&progress, change] { change(progress); }, Qt::QueuedConnection);
}

} // namespace

void BackupLineHandler::handleBackupLine(const QString &line)
{
    if (isLogWorthy(line))
        m_liveLog.appendLine(line);
    handleProgressLine(line);
}

void BackupLineHandler::handleProgressLine(const QString &line)
{
    const QString t = trimmedOfSpacesAndTabs(line);
    if (std::optional<QString> message = promptMessage(t)) {
        post(m_progress, [message = *message](BackupProgress &progress) { progress.promptSeen(message); });
        return;
    }
    if (std::optional<double> value = parsePercentage(t))
        reportPercentage(*value);
}

void BackupLineHandler::reportPercentage(double value)
{
    // A whole part beyond the 64-bit range is no real percentage; it is ignored.
    if (!std::isfinite(value) || value >= 9.2e18)
        return;
    const auto whole = qint64(value);
    qint64 last = m_lastReportedIntPercent.load();
    do {
        if (whole <= last)
            return;
    } while (!m_lastReportedIntPercent.compare_exchange_weak(last, whole));
    post(m_progress, [value](BackupProgress &progress) { progress.percentageSeen(value); });
}

} // namespace quorlin
