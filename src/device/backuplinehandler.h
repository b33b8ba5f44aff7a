#pragma once

#include <QString>

#include <atomic>

namespace quorlin {

class BackupProgress;
class LogBuffer;

// The backup tool's line handler: keeps log-worthy lines in the live log and turns prompts and
// percentages into progress events posted to the main thread. Safe to call from the device thread
// while the main thread reads the log.
class BackupLineHandler {
public:
    BackupLineHandler(BackupProgress &progress, LogBuffer &liveLog) : m_progress(progress), m_liveLog(liveLog) {}

    void handleBackupLine(const QString &line);
    void handleProgressLine(const QString &line);
    // A new attempt publishes its first percentage whatever the last one was.
    void resetPercentageThrottle() { m_lastReportedIntPercent.store(-1); }

private:
    void reportPercentage(double value);

    BackupProgress &m_progress;
    LogBuffer &m_liveLog;
    std::atomic<qint64> m_lastReportedIntPercent{-1};
};

} // namespace quorlin
