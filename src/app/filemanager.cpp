#include "app/filemanager.h"

#include "app/handedinstance.h"
#include "support/filemanagerreveal.h"
#include "support/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace quorlin {

namespace {

QString pathOf(const QString &pathOrUrl)
{
    if (pathOrUrl.startsWith(QLatin1String("file:"))) {
        const QUrl url(pathOrUrl);
        return url.isLocalFile() ? url.toLocalFile() : QString();
    }
    return QDir::isAbsolutePath(pathOrUrl) ? pathOrUrl : QString();
}

} // namespace

FileManager::FileManager(Revealer revealer, QObject *parent) : QObject(parent)
{
    setRevealer(std::move(revealer));
}

FileManager *FileManager::create(QQmlEngine *, QJSEngine *)
{
    return HandedInstance<FileManager>::forQml();
}

void FileManager::setRevealer(Revealer revealer)
{
    m_revealer = revealer ? std::move(revealer) : Revealer(&revealInFileManager);
}

void FileManager::reveal(const QString &pathOrUrl) const
{
    const QString path = pathOf(pathOrUrl);
    if (!path.isEmpty())
        m_revealer(QDir::cleanPath(path));
}

QUrl FileManager::startFolder()
{
    const QString last = preferences::value(preferences::lastSaveFolderKey).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return QUrl::fromLocalFile(last);
    // A fresh home may have no documents folder yet; the dialog would otherwise list somewhere else.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir().mkpath(documents))
        return QUrl::fromLocalFile(documents);
    return QUrl::fromLocalFile(QDir::homePath());
}

void FileManager::rememberChoice(const QUrl &chosen, bool isFolder)
{
    if (!chosen.isLocalFile())
        return;
    const QFileInfo info(chosen.toLocalFile());
    const QString folder = isFolder ? info.absoluteFilePath() : info.absolutePath();
    if (QFileInfo(folder).isDir())
        preferences::setValue(preferences::lastSaveFolderKey, folder);
}

bool FileManager::exists(const QUrl &location)
{
    return location.isLocalFile() && QFileInfo::exists(location.toLocalFile());
}

QString FileManager::withSuffix(const QString &name, const QString &suffix)
{
    if (suffix.isEmpty() || name.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive))
        return name;
    return name + QLatin1Char('.') + suffix;
}

QUrl FileManager::urlWithSuffix(const QUrl &location, const QString &suffix)
{
    if (!location.isLocalFile())
        return location;
    const QFileInfo info(location.toLocalFile());
    return QUrl::fromLocalFile(info.absoluteDir().filePath(withSuffix(info.fileName(), suffix)));
}

QUrl FileManager::fileIn(const QUrl &folder, const QString &name)
{
    if (!folder.isLocalFile())
        return {};
    return QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(name));
}

QUrl FileManager::chosenFolder(const QUrl &selected, const QUrl &current)
{
    return selected.isEmpty() ? current : selected;
}

QString FileManager::localPath(const QUrl &location)
{
    return location.isLocalFile() ? location.toLocalFile() : QString();
}

QString FileManager::fileName(const QUrl &location)
{
    return location.isLocalFile() ? QFileInfo(location.toLocalFile()).fileName() : location.fileName();
}

} // namespace quorlin
