#include "device/backupstaging.h"

#include "support/filetree.h"
#include "support/logging.h"
#include "support/quorlinerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace quorlin {

namespace {

bool tryMove(const QString &source, const QString &destination, int *error)
{
    const QByteArray from = QFile::encodeName(source);
    const QByteArray to = QFile::encodeName(destination);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    *error = errno;
    return false;
}

// Output a failed run left in place becomes a snapshot named by its date (a later free second
// when that name is taken), so that nothing the phone sent is lost.
void moveAsideLeftOverOutput(const QString &deviceFolder, const QString &output)
{
    QDateTime instant = QFileInfo(output).lastModified();
    if (!instant.isValid())
        instant = QDateTime::currentDateTime();
    for (int attempt = 0; attempt < 3600; ++attempt) {
        const QString destination = deviceFolder + QLatin1Char('/') + snapshotName(instant.addSecs(attempt));
        int error = 0;
        if (tryMove(output, destination, &error)) {
            qCWarning(lcBackup).noquote().nospace()
                << QStringLiteral("Moved the output a failed backup left at %1 aside to %2")
                       .arg(output, destination);
            return;
        }
        if (error != EEXIST && error != ENOTEMPTY) {
            qCWarning(lcBackup).noquote().nospace()
                << QStringLiteral("Could not move the output a failed backup left at %1 to %2: %3")
                       .arg(output, destination, QString::fromLocal8Bit(std::strerror(error)));
            return;
        }
    }
}

} // namespace

QString snapshotName(const QDateTime &instant)
{
    return QLocale::c().toString(instant.toLocalTime(), QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
}

void clearStagingLeftovers(const QString &deviceFolder, const QString &udid)
{
    const QStringList names =
        QDir(deviceFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        const QString path = deviceFolder + QLatin1Char('/') + name;
        if (name.startsWith(QLatin1String(".working-")))
            removeTree(path);
        else if (name == udid)
            moveAsideLeftOverOutput(deviceFolder, path);
    }
}

QString moveIntoSnapshot(const QString &source, const QString &deviceFolder, const QDateTime &instant)
{
    // Two runs in the same second would ask for the same name; the later one takes the next free
    // second rather than failing a backup that was made.
    int error = 0;
    QString destination;
    for (int attempt = 0; attempt < 3600; ++attempt) {
        destination = deviceFolder + QLatin1Char('/') + snapshotName(instant.addSecs(attempt));
        if (tryMove(source, destination, &error))
            return destination;
        if (error != EEXIST && error != ENOTEMPTY)
            break;
    }
    throw FileSystemError(QStringLiteral("Could not move %1 to %2: %3")
                              .arg(source, destination, QString::fromLocal8Bit(std::strerror(error))));
}

bool entryExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace quorlin
