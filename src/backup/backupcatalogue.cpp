#include "backup/backupcatalogue.h"

#include "backup/backupmanifestservice.h"
#include "backup/propertylistfile.h"
#include "support/filemanagerreveal.h"
#include "support/filetree.h"
#include "backup/smsdatabasecache.h"
#include "backup/workingfolder.h"
#include "support/quorlinerror.h"
#include "support/supportfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorlin {

namespace {

const QString workingPrefix = QStringLiteral(".working-");

// Every entry but "." and ".."; nothing when the folder cannot be listed (as opposed to empty).
std::optional<QStringList> listChildren(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return std::nullopt;
    QStringList names;
    errno = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.append(QFile::decodeName(entry->d_name));
        errno = 0;
    }
    const bool failed = errno != 0;
    ::closedir(dir);
    if (failed)
        return std::nullopt;
    return names;
}

} // namespace

QList<BackupInfo> listBackups()
{
    return listBackups(backupsFolder());
}

QList<BackupInfo> listBackups(const QString &backupsRoot)
{
    QList<BackupInfo> backups;
    const std::optional<QStringList> devices = listChildren(backupsRoot);
    if (!devices)
        return backups;
    for (const QString &deviceName : *devices) {
        if (deviceName.startsWith(QLatin1Char('.')))
            continue;
        const QString deviceFolder = backupsRoot + QLatin1Char('/') + deviceName;
        if (const auto children = listChildren(deviceFolder)) {
            for (const QString &child : *children) {
                // Items a writer still holds stay; failed removals are retried on the next listing.
                if (child.startsWith(workingPrefix))
                    removeUnheldWorkingItem(deviceFolder + QLatin1Char('/') + child);
            }
        }
        const std::optional<QStringList> snapshots = listChildren(deviceFolder);
        if (!snapshots)
            continue;
        for (const QString &name : *snapshots) {
            if (name.startsWith(QLatin1Char('.')))
                continue;
            if (auto backup =
                    readSnapshot(deviceFolder + QLatin1Char('/') + name, BackupInfo::Source::appManaged))
                backups.append(std::move(*backup));
        }
    }
    removeOrphanedSmsDatabaseCopies();
    return backups;
}

bool readBackupInfoPlist(const QString &folder, BackupInfo &backup)
{
    const auto info = PropertyListFile::readDictionary(folder + QStringLiteral("/Info.plist"));
    if (!info)
        return false;
    backup.deviceName = info->text("Device Name").value_or(QString::fromLatin1(BackupInfo::fallbackDeviceName));
    backup.productType = info->text("Product Type").value_or(QStringLiteral("unknown"));
    backup.iosVersion = info->text("Product Version").value_or(QStringLiteral("unknown"));
    backup.udid = info->text("Unique Identifier").value_or(QFileInfo(folder).fileName());
    backup.backupDate = info->date("Last Backup Date").value_or(QDateTime::currentDateTimeUtc());
    return true;
}

std::optional<BackupInfo> readSnapshot(const QString &folder, BackupInfo::Source source)
{
    const QFileInfo folderInfo(folder);
    BackupInfo backup;
    backup.location = folder;
    backup.source = source;
    if (readBackupInfoPlist(folder, backup)) {
        backup.isEncrypted = isBackupEncrypted(folder + QStringLiteral("/Manifest.plist"));
        backup.isDamaged = !QFileInfo::exists(folder + QStringLiteral("/Manifest.db"));
        backup.sizeBytes = allocatedSize(folder);
        return backup;
    }

    // Without Info.plist the folder is an interrupted or broken backup, unless it holds nothing.
    const std::optional<QStringList> children = listChildren(folder);
    if (!children || children->isEmpty())
        return std::nullopt;
    const QDateTime created = folderInfo.birthTime();
    backup.backupDate = created.isValid() ? created.toUTC() : QDateTime::currentDateTimeUtc();
    backup.udid = folderInfo.dir().dirName();
    backup.deviceName = QString::fromLatin1(BackupInfo::fallbackDeviceName);
    backup.productType = QStringLiteral("unknown");
    backup.iosVersion = QStringLiteral("unknown");
    backup.isEncrypted = false;
    backup.sizeBytes = allocatedSize(folder);
    backup.isDamaged = true;
    return backup;
}

void deleteBackup(const BackupInfo &backup)
{
    // Named before removal: the canonical path needs the folder to exist.
    const QString snapshot = backup.location.isEmpty() ? QString() : canonicalSnapshotPath(backup.location);
    if (backup.location.isEmpty() || !removeTree(backup.location)) {
        throw FileSystemError(QStringLiteral("The folder \u201c%1\u201d could not be removed.")
                                  .arg(QDir::toNativeSeparators(backup.location)));
    }
    removeSmsDatabaseCopies(snapshot);
}

void revealBackup(const BackupInfo &backup)
{
    revealInFileManager(backup.location);
}

} // namespace quorlin
