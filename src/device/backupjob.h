#pragma once

#include "device/toolrunner.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

namespace quorlin {

class BackupLineHandler;
class BackupProgress;
class LogBuffer;

// One backup run of one iPhone: clears stray tools and staging leftovers, runs idevicebackup2 with
// retries while the phone is locked, moves the output into a new snapshot folder, prunes it,
// writes its "backup.log", and keeps the progress and the live log up to date. Lives on the main
// thread; the progress record is written there directly and from the tool's lines by posting.
class BackupJob : public QObject {
    Q_OBJECT

public:
    BackupJob(ToolRunner &runner, BackupProgress &progress, LogBuffer &liveLog, BackupLineHandler &lineHandler,
              QString udid, QObject *parent = nullptr);

    // The whole run; completes with the new snapshot folder. Fails with MobileDeviceError
    // (backupCancelled, commandFailed, binaryNotFound), FileSystemError or ToolProcessError.
    QCoro::Task<QString> run();
    // Ends the running attempt or the wait between attempts; the run fails with backupCancelled.
    void cancel();

    [[nodiscard]] const QString &udid() const { return m_udid; }
    [[nodiscard]] bool isRunning() const { return m_running; }

    // Waits made injectable so tests need not sleep.
    void setRetryWait(std::chrono::milliseconds wait) { m_retryWait = wait; }

signals:
    // A wait between attempts is over: its time ran out, or a cancellation ended it.
    void waitEnded();

private:
    QCoro::Task<> runAttempts(QString deviceFolder, QString toolOutputFolder);
    QCoro::Task<QStringList> backupArguments(QString deviceFolder);
    // False when a cancellation ended the wait.
    QCoro::Task<bool> waitBeforeRetry();
    QCoro::Task<> pruneSnapshot(QString snapshotFolder);

    ToolRunner &m_runner;
    BackupProgress &m_progress;
    LogBuffer &m_liveLog;
    BackupLineHandler &m_lineHandler;
    QString m_udid;
    bool m_running = false;
    bool m_cancelRequested = false;
    std::optional<ToolRunner::Run> m_attempt;
    std::chrono::milliseconds m_retryWait{5000};
};

} // namespace quorlin
