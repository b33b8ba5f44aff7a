#include "device/straytools.h"

#include "support/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlin {

namespace {

const QByteArray backupToolName = "idevicebackup2";

QList<QByteArray> commandLine(const QString &processFolder)
{
    QFile file(processFolder + QStringLiteral("/cmdline"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    if (bytes.endsWith('\0'))
        bytes.chop(1);
    return bytes.split('\0');
}

bool namesBackupTool(const QList<QByteArray> &arguments)
{
    for (const QByteArray &argument : arguments) {
        const qsizetype slash = argument.lastIndexOf('/');
        if (argument.mid(slash + 1) == backupToolName)
            return true;
    }
    return false;
}

} // namespace

bool processHasEnded(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    const qsizetype close = text.lastIndexOf(')');
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

QList<qint64> strayBackupTools(const QString &deviceFolder)
{
    const QByteArray target = QFile::encodeName(QDir::cleanPath(deviceFolder));
    const uid_t user = ::getuid();
    const qint64 self = ::getpid();
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber || pid == self)
            continue;
        const QString folder = QStringLiteral("/proc/") + entry;
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0 || info.st_uid != user)
            continue;
        const QList<QByteArray> arguments = commandLine(folder);
        if (!namesBackupTool(arguments))
            continue;
        for (const QByteArray &argument : arguments) {
            if (!argument.startsWith('/'))
                continue;
            if (QFile::encodeName(QDir::cleanPath(QFile::decodeName(argument))) == target) {
                found.append(pid);
                break;
            }
        }
    }
    return found;
}

void endStrayBackupTools(const QString &deviceFolder, std::chrono::milliseconds grace)
{
    const QList<qint64> pids = strayBackupTools(deviceFolder);
    if (pids.isEmpty())
        return;
    for (const qint64 pid : pids) {
        qCWarning(lcDevice).noquote().nospace()
            << QStringLiteral("Ending a backup tool left running for %1 (process %2)")
                   .arg(deviceFolder)
                   .arg(pid);
        ::kill(pid_t(pid), SIGTERM);
    }
    // Polls in short steps so that a tool that obeys at once costs no full grace period.
    const auto step = std::chrono::milliseconds(20);
    for (auto waited = std::chrono::milliseconds(0); waited < grace; waited += step) {
        if (std::all_of(pids.begin(), pids.end(), processHasEnded))
            return;
        QThread::msleep(step.count());
    }
    for (const qint64 pid : pids)
        if (!processHasEnded(pid))
            ::kill(pid_t(pid), SIGKILL);
}

} // namespace quorlin
