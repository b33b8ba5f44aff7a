#include "device/backupjob.h"

#include "device/backuplinehandler.h"
#include "device/backupoutput.h"
#include "device/backupprogress.h"
#include "device/backupstaging.h"
#include "device/logbuffer.h"
#include "device/mobiledeviceerror.h"
#include "device/straytools.h"

#include "backup/backupmanifestencryption.h"
#include "backup/backuppruner.h"
#include "support/filetree.h"
#include "support/flowguard.h"
#include "support/preferences.h"
#include "support/quorlinerror.h"
#include "support/supportfolders.h"

#include <QCoroSignal>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <QTimer>

namespace quorlin {

namespace {

const QString backupToolName = QStringLiteral("idevicebackup2");

// Some builds of the tool (Debian's among them) refuse "--sms-only" and fail every backup, so the
// option is passed only when the tool's own usage text lists it. Asked once per tool; a probe
// that fails or exits non-zero counts as no.
QCoro::Task<bool> backupToolAcceptsSmsOnly(ToolRunner &runner)
{
    static QHash<QString, bool> cache; // main thread only
    const QString key = QFileInfo(runner.locateTool(backupToolName)).canonicalFilePath();
    if (auto found = cache.constFind(key); found != cache.constEnd())
        co_return *found;
    bool accepts = false;
    try {
        const QStringList arguments{QStringLiteral("--help")};
        auto probe = runner.run(backupToolName, arguments, {}, ToolRunner::Registration::none);
        const QString usage = co_await probe;
        accepts = usage.contains(QLatin1String("--sms-only"));
    } catch (const QuorlinError &) {
        accepts = false;
    }
    cache.insert(key, accepts);
    co_return accepts;
}

QString pruneLine(const QString &snapshotFolder)
{
    if (isBackupEncrypted(snapshotFolder + QStringLiteral("/Manifest.plist")))
        return QStringLiteral("[pruner] skipped: encrypted backup");
    // A failed prune leaves the full snapshot, which is still a good backup.
    try {
        const PruneResult result = BackupPruner().prune(snapshotFolder);
        return QString::asprintf(
            "[pruner] deleted %lld files (freed %.1f MB), kept %lld files (%.1f MB)",
            static_cast<long long>(result.deletedFiles), double(result.freedBytes) / 1048576.0,
            static_cast<long long>(result.keptFiles), double(result.keptBytes) / 1048576.0);
    } catch (const QuorlinError &error) {
        return QStringLiteral("[pruner] failed: ") + error.description() +
               QStringLiteral(" — snapshot preserved full");
    } catch (const std::exception &error) {
        return QStringLiteral("[pruner] failed: ") + QString::fromLocal8Bit(error.what()) +
               QStringLiteral(" — snapshot preserved full");
    }
}

} // namespace

BackupJob::BackupJob(ToolRunner &runner, BackupProgress &progress, LogBuffer &liveLog,
                     BackupLineHandler &lineHandler, QString udid, QObject *parent)
    : QObject(parent), m_runner(runner), m_progress(progress), m_liveLog(liveLog), m_lineHandler(lineHandler),
      m_udid(std::move(udid))
{
}

void BackupJob::cancel()
{
    m_cancelRequested = true;
    if (m_attempt) {
        m_progress.cancellationRequested();
        m_attempt->cancel();
    }
    emit waitEnded();
}

QCoro::Task<QString> BackupJob::run()
{
    FlowGuard<BackupJob> guard(this);
    const QString udid = m_udid;
    if (!isSafeEntryName(udid))
        throw FileSystemError(
            QStringLiteral("\"%1\" is not a device identifier that can name a folder.").arg(udid));
    m_running = true;
    const QString deviceFolder = backupsFolder() + QLatin1Char('/') + udid;
    const auto grace = m_runner.killDelay();
    auto preparation = inBackground([deviceFolder, udid, grace] {
        ensureSupportFolders();
        endStrayBackupTools(deviceFolder, grace);
        if (!QDir().mkpath(deviceFolder))
            return false;
        clearStagingLeftovers(deviceFolder, udid);
        return true;
    });
    const bool created = co_await preparation;
    if (!guard)
        throw MobileDeviceError::backupCancelled();
    if (!created) {
        m_running = false;
        throw FileSystemError(QStringLiteral("Could not create the folder %1.").arg(deviceFolder));
    }
    const QDateTime started = QDateTime::currentDateTime();
    QString snapshotFolder;
    const QString toolOutputFolder = deviceFolder + QLatin1Char('/') + udid;

    m_progress.runStarted();
    m_lineHandler.resetPercentageThrottle();
    m_liveLog.clearLog();

    std::exception_ptr failure;
    try {
        auto attempts = runAttempts(deviceFolder, toolOutputFolder);
        co_await attempts;
        auto move = inBackground([toolOutputFolder, deviceFolder, started]() -> QString {
            if (!entryExists(toolOutputFolder))
                return {};
            return moveIntoSnapshot(toolOutputFolder, deviceFolder, started);
        });
        snapshotFolder = co_await move;
        if (snapshotFolder.isEmpty())
            throw MobileDeviceError::commandFailed(
                backupToolName, QStringLiteral("Expected snapshot not found at ") + toolOutputFolder, -1);
    } catch (...) {
        failure = std::current_exception();
    }

    if (failure) {
        // What the tool wrote so far stays on disk as a (normally damaged) snapshot.
        auto keepPartial = inBackground([toolOutputFolder, deviceFolder, started] {
            if (!entryExists(toolOutputFolder))
                return;
            try {
                (void)moveIntoSnapshot(toolOutputFolder, deviceFolder, started);
            } catch (const QuorlinError &) {
                // It stays where it is; the next run moves it aside rather than deleting it.
            }
        });
        co_await keepPartial;
        if (guard) {
            m_progress.runEnded();
            m_running = false;
        }
        std::rethrow_exception(failure);
    }

    if (preferences::imessageOnlyBackup() && guard) {
        auto pruning = pruneSnapshot(snapshotFolder);
        co_await pruning;
    }

    const QByteArray logText = m_liveLog.wholeText().toUtf8();
    auto logWrite = inBackground([snapshotFolder, logText] {
        QSaveFile logFile(snapshotFolder + QStringLiteral("/backup.log"));
        if (logFile.open(QIODevice::WriteOnly)) {
            logFile.write(logText);
            logFile.commit();
        }
    });
    co_await logWrite;
    if (guard) {
        m_progress.runEnded();
        m_running = false;
    }
    co_return snapshotFolder;
}

QCoro::Task<> BackupJob::runAttempts(QString deviceFolder, QString toolOutputFolder)
{
    FlowGuard<BackupJob> guard(this);
    auto firstClear = inBackground([toolOutputFolder] { removeTree(toolOutputFolder); });
    co_await firstClear;
    for (int attempt = 0;; ++attempt) {
        if (!guard || m_cancelRequested)
            throw MobileDeviceError::backupCancelled();
        std::exception_ptr failure;
        try {
            auto argumentsTask = backupArguments(deviceFolder);
            const QStringList arguments = co_await argumentsTask;
            if (!guard || m_cancelRequested)
                throw MobileDeviceError::backupCancelled();
            BackupLineHandler *lines = &m_lineHandler;
            m_attempt = m_runner.start(
                backupToolName, arguments, [lines](const QString &line) { lines->handleBackupLine(line); },
                ToolRunner::Registration::backupAttempt);
            const QFuture<QString> result = m_attempt->result();
            co_await result;
            if (guard)
                m_attempt.reset();
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        if (!guard)
            std::rethrow_exception(failure);
        m_attempt.reset();
        if (isBackupCancellation(failure) || !needsUnlockRetry(m_liveLog.wholeText(), attempt))
            std::rethrow_exception(failure);

        m_progress.waitingForUnlock();
        auto wait = waitBeforeRetry();
        const bool waited = co_await wait;
        if (!waited || !guard || m_cancelRequested)
            throw MobileDeviceError::backupCancelled();
        auto clear = inBackground([toolOutputFolder] { removeTree(toolOutputFolder); });
        co_await clear;
        if (!guard)
            throw MobileDeviceError::backupCancelled();
        m_lineHandler.resetPercentageThrottle();
        m_progress.attemptRestarted();
    }
}

QCoro::Task<QStringList> BackupJob::backupArguments(QString deviceFolder)
{
    QStringList arguments{QStringLiteral("backup")};
    if (preferences::imessageOnlyBackup()) {
        auto probe = backupToolAcceptsSmsOnly(m_runner);
        if (co_await probe)
            arguments << QStringLiteral("--sms-only");
    }
    arguments << QStringLiteral("--full") << QStringLiteral("-u") << m_udid << deviceFolder;
    co_return arguments;
}

QCoro::Task<bool> BackupJob::waitBeforeRetry()
{
    if (m_cancelRequested)
        co_return false;
    FlowGuard<BackupJob> guard(this);
    // The timer and a cancellation both end the wait through the same signal.
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &BackupJob::waitEnded);
    timer.start(m_retryWait);
    co_await qCoro(this, &BackupJob::waitEnded);
    co_return guard && !m_cancelRequested;
}

QCoro::Task<> BackupJob::pruneSnapshot(QString snapshotFolder)
{
    m_progress.pruningStarted();
    auto pruning = inBackground([snapshotFolder] { return pruneLine(snapshotFolder); });
    const QString line = co_await pruning;
    m_liveLog.appendLine(line);
}

} // namespace quorlin
