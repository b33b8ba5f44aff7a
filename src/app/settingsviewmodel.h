#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quorlin {

class StorageSettings;
class UpdaterService;

// "Version 1.2 (34)": the short version and the build number, "?" for either that is missing.
[[nodiscard]] QString aboutVersionText(const QString &shortVersion, const QString &buildNumber);

// What the settings window edits: the stored preferences of its General and Storage tabs, the
// storage figures and the About tab's version text.
class SettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(
        bool autoCheckUpdates READ autoCheckUpdates WRITE setAutoCheckUpdates NOTIFY autoCheckUpdatesChanged)
    // The stored value: "pdf", "csv", "txt" or "html".
    Q_PROPERTY(QString defaultExportFormat READ defaultExportFormat WRITE setDefaultExportFormat NOTIFY
                   defaultExportFormatChanged)
    // The picker's choices, each a map of "text" (shown) and "value" (stored).
    Q_PROPERTY(QVariantList exportFormats READ exportFormats CONSTANT)
    Q_PROPERTY(bool imessageOnlyBackup READ imessageOnlyBackup WRITE setImessageOnlyBackup NOTIFY
                   imessageOnlyBackupChanged)
    // Address-book names on handles, in the views, the exports and the window's lists.
    Q_PROPERTY(
        bool showContactNames READ showContactNames WRITE setShowContactNames NOTIFY showContactNamesChanged)
    Q_MOC_INCLUDE("app/storagesettings.h")
    Q_PROPERTY(quorlin::StorageSettings *storage READ storage CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)

public:
    SettingsViewModel(UpdaterService &updater, StorageSettings &storage, QObject *parent = nullptr);

    // The program's own object (HandedInstance), for QML.
    static SettingsViewModel *create(QQmlEngine *, QJSEngine *);

    [[nodiscard]] bool autoCheckUpdates() const;
    // Stores the choice, then turns the updater's automatic checks on or off at once.
    void setAutoCheckUpdates(bool enabled);
    [[nodiscard]] QString defaultExportFormat() const;
    void setDefaultExportFormat(const QString &value);
    [[nodiscard]] static QVariantList exportFormats();
    [[nodiscard]] bool imessageOnlyBackup() const;
    void setImessageOnlyBackup(bool enabled);
    [[nodiscard]] bool showContactNames() const;
    void setShowContactNames(bool enabled);
    [[nodiscard]] StorageSettings *storage() const { return m_storage; }
    [[nodiscard]] static QString versionText();

signals:
    void autoCheckUpdatesChanged();
    void defaultExportFormatChanged();
    void imessageOnlyBackupChanged();
    void showContactNamesChanged();

private:
    UpdaterService *m_updater;
    StorageSettings *m_storage;
};

} // namespace quorlin
