#include "support/preferences.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

namespace quorlin::preferences {

namespace {

QSettings store()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Quorlin"),
                     QStringLiteral("Quorlin"));
}

QString keyText(const char *key)
{
    return QString::fromLatin1(key);
}

// One spelling per folder: the canonical path, or the cleaned absolute path of a missing folder.
QString folderKey(const QString &folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

QStringList withoutDuplicateFolders(const QStringList &folders)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        const QString key = folderKey(folder);
        if (seen.contains(key))
            continue;
        seen.insert(key);
        kept.append(key);
    }
    return kept;
}

} // namespace

QVariant value(const char *key)
{
    return store().value(keyText(key));
}

void setValue(const char *key, const QVariant &value)
{
    QSettings settings = store();
    settings.setValue(keyText(key), value);
    settings.sync();
}

void remove(const char *key)
{
    QSettings settings = store();
    settings.remove(keyText(key));
    settings.sync();
}

bool boolValue(const char *key, bool fallback)
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return fallback;
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    // The native format on Linux keeps values as text; only the two Boolean words count.
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return fallback;
}

bool hasSeenWelcome()
{
    return boolValue(hasSeenWelcomeKey, false);
}

void setHasSeenWelcome(bool value)
{
    setValue(hasSeenWelcomeKey, value);
}

bool checkForUpdatesAutomatically()
{
    return boolValue(checkForUpdatesAutomaticallyKey, true);
}

void setCheckForUpdatesAutomatically(bool value)
{
    setValue(checkForUpdatesAutomaticallyKey, value);
}

QString defaultExportFormat()
{
    const QVariant stored = value(defaultExportFormatKey);
    return stored.isValid() ? stored.toString() : QStringLiteral("pdf");
}

void setDefaultExportFormat(const QString &value)
{
    setValue(defaultExportFormatKey, value);
}

bool imessageOnlyBackup()
{
    return boolValue(imessageOnlyBackupKey, true);
}

void setImessageOnlyBackup(bool value)
{
    setValue(imessageOnlyBackupKey, value);
}

bool inkSavingEnabled()
{
    return boolValue(inkSavingKey, false);
}

void setInkSavingEnabled(bool value)
{
    setValue(inkSavingKey, value);
}

bool hideDatesEnabled()
{
    return boolValue(hideDatesKey, false);
}

void setHideDatesEnabled(bool value)
{
    setValue(hideDatesKey, value);
}

bool showContactInIndividualEnabled()
{
    return boolValue(showContactKey, false);
}

void setShowContactInIndividualEnabled(bool value)
{
    setValue(showContactKey, value);
}

bool showContactNames()
{
    return boolValue(showContactNamesKey, true);
}

void setShowContactNames(bool value)
{
    setValue(showContactNamesKey, value);
}

QStringList openedBackupFolders()
{
    // A list of one is read back from the native format as plain text; both read as a list.
    return withoutDuplicateFolders(value(openedBackupFoldersKey).toStringList());
}

void addOpenedBackupFolder(const QString &folder)
{
    if (folder.isEmpty())
        return;
    QStringList folders = openedBackupFolders();
    folders.append(folder);
    setValue(openedBackupFoldersKey, withoutDuplicateFolders(folders));
}

} // namespace quorlin::preferences
