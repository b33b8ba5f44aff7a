/*
 * Computes the Storage tab's two folder sizes and clears the cache. The disk work runs in
 * background tasks, and the figures are stored and sizesChanged is emitted only after the await,
 * and only while the guard still holds.
 */
#include "app/storagesettings.h"

#include "support/displayformat.h"
#include "support/filetree.h"
#include "support/supportfolders.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include <utility>

namespace quorlin {

QString folderSize(const QString &folder)
{
    return DisplayFormat().byteCount(allocatedSize(folder, HiddenEntries::count));
}

StorageSettings::StorageSettings(QObject *parent) : QObject(parent)
{
}

QCoro::Task<> StorageSettings::refreshTask()
{
    FlowGuard<StorageSettings> guard(this, &StorageSettings::m_refreshGeneration);
    // The folder paths are resolved before the task starts, so the background work receives only
    // plain strings.
    auto walking = inBackground([backups = backupsFolder(), cache = cacheFolder()] {
        return std::pair{folderSize(backups), folderSize(cache)};
    });
    const auto sizes = co_await walking;
    if (!guard)
        co_return;
    m_backupsSize = sizes.first;
    m_cacheSize = sizes.second;
    emit sizesChanged();
}

QCoro::Task<> StorageSettings::clearCacheTask()
{
    FlowGuard<StorageSettings> guard(this);
    auto clearing = inBackground([cache = cacheFolder()] {
        QDir(cache).removeRecursively();
        ensureSupportFolders();
    });
    co_await clearing;
    if (!guard)
        co_return;
    // After clearing, both folders are walked again so the cache figure shows the emptied folder.
    auto refreshing = refreshTask();
    co_await refreshing;
}

void StorageSettings::revealSupportFolder() const
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(supportRootFolder()));
}

} // namespace quorlin
