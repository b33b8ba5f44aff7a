/*
 * Backs the settings window's QML singleton. Each property reads its value from the stored
 * preferences on every access. Each setter writes the preference and emits its change signal only
 * when the value differs. The updater and storage objects are handed in at construction. The
 * auto-check setter also pushes its value into the updater, and the storage object is passed
 * through to QML as it is.
 */
#include "app/settingsviewmodel.h"

#include "app/handedinstance.h"

#include "app/storagesettings.h"
#include "app/updaterservice.h"
#include "support/preferences.h"

#include <QQmlEngine>

namespace quorlin {

QString aboutVersionText(const QString &shortVersion, const QString &buildNumber)
{
    // An empty part shows as "?", so an empty build number gives "Version 1.2 (?)".
    const auto shown = [](const QString &part) { return part.isEmpty() ? QStringLiteral("?") : part; };
    return QStringLiteral("Version %1 (%2)").arg(shown(shortVersion), shown(buildNumber));
}

SettingsViewModel::SettingsViewModel(UpdaterService &updater, StorageSettings &storage, QObject *parent)
    : QObject(parent), m_updater(&updater), m_storage(&storage)
{
}

SettingsViewModel *SettingsViewModel::create(QQmlEngine *, QJSEngine *)
{
    return HandedInstance<SettingsViewModel>::forQml();
}

bool SettingsViewModel::autoCheckUpdates() const
{
    return preferences::checkForUpdatesAutomatically();
}

void SettingsViewModel::setAutoCheckUpdates(bool enabled)
{
    // The check is against the raw stored value, so writing the value already stored emits nothing
    // and leaves the updater untouched.
    if (preferences::value(preferences::checkForUpdatesAutomaticallyKey) == QVariant(enabled))
        return;
    preferences::setCheckForUpdatesAutomatically(enabled);
    m_updater->setAutomaticallyChecksForUpdates(enabled);
    emit autoCheckUpdatesChanged();
}

QString SettingsViewModel::defaultExportFormat() const
{
    return preferences::defaultExportFormat();
}

void SettingsViewModel::setDefaultExportFormat(const QString &value)
{
    // Only the four stored forms are written; anything else would leave the picker blank.
    static const QStringList known{QStringLiteral("pdf"), QStringLiteral("csv"), QStringLiteral("txt"),
                                   QStringLiteral("html")};
    // Unknown forms and the form already stored are both dropped, so neither writes nor signals.
    if (!known.contains(value) || value == defaultExportFormat())
        return;
    preferences::setDefaultExportFormat(value);
    emit defaultExportFormatChanged();
}

QVariantList SettingsViewModel::exportFormats()
{
    const auto choice = [](const char *text, const char *value) {
        return QVariantMap{{QStringLiteral("text"), QString::fromLatin1(text)},
                           {QStringLiteral("value"), QString::fromLatin1(value)}};
    };
    // These values must match the list in setDefaultExportFormat; a value present here but not
    // there can be picked yet is never stored.
    return {choice("PDF", "pdf"), choice("CSV", "csv"), choice("Text", "txt"), choice("HTML", "html")};
}

bool SettingsViewModel::imessageOnlyBackup() const
{
    return preferences::imessageOnlyBackup();
}

void SettingsViewModel::setImessageOnlyBackup(bool enabled)
{
    if (preferences::value(preferences::imessageOnlyBackupKey) == QVariant(enabled))
        return;
    preferences::setImessageOnlyBackup(enabled);
    emit imessageOnlyBackupChanged();
}

bool SettingsViewModel::showContactNames() const
{
    return preferences::showContactNames();
}

void SettingsViewModel::setShowContactNames(bool enabled)
{
    if (enabled == showContactNames())
        return;
    preferences::setShowContactNames(enabled);
    emit showContactNamesChanged();
}

QString SettingsViewModel::versionText()
{
    return aboutVersionText(QStringLiteral(QUORLIN_VERSION), QStringLiteral(QUORLIN_BUILD_NUMBER));
}

} // namespace quorlin
