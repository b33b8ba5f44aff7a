#include "ui/platformtheme.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QSettings>

namespace quorlin::ui {

namespace {

const QString portalTheme = QStringLiteral("xdgdesktopportal");
const QString gtkTheme = QStringLiteral("gtk3");

bool isGnomeLike(const QStringList &desktops)
{
    static const QStringList gnomeFamily{QStringLiteral("gnome"),      QStringLiteral("unity"),
                                         QStringLiteral("x-cinnamon"), QStringLiteral("mate"),
                                         QStringLiteral("budgie"),     QStringLiteral("pantheon"),
                                         QStringLiteral("xfce")};
    for (const QString &desktop : desktops)
        if (gnomeFamily.contains(desktop.toLower()))
            return true;
    return false;
}

QStringList dataFolders()
{
    QStringList folders{
        qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    const QString system = qEnvironmentVariable("XDG_DATA_DIRS");
    folders += (system.isEmpty() ? QStringLiteral("/usr/local/share:/usr/share") : system)
                   .split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return folders;
}

} // namespace

std::optional<QString> preferredPlatformTheme(const ThemeSurroundings &surroundings)
{
    if (!surroundings.requestedTheme.trimmed().isEmpty())
        return std::nullopt;
    for (const QString &desktop : surroundings.desktops)
        if (desktop.compare(QLatin1String("KDE"), Qt::CaseInsensitive) == 0)
            return std::nullopt;
    const auto has = [&](const QString &theme) {
        return surroundings.hasThemePlugin && surroundings.hasThemePlugin(theme);
    };
    if (surroundings.portalFileChooser && has(portalTheme))
        return portalTheme;
    if (isGnomeLike(surroundings.desktops) && has(gtkTheme))
        return gtkTheme;
    return std::nullopt;
}

bool portalOffersFileChooser(const QStringList &folders)
{
    bool serviceFound = false;
    for (const QString &folder : folders)
        serviceFound =
            serviceFound ||
            QFileInfo::exists(folder +
                              QStringLiteral("/dbus-1/services/org.freedesktop.portal.Desktop.service"));
    if (!serviceFound)
        return false;
    // The front end starts on demand; a back end must implement the chooser for it to offer one.
    for (const QString &folder : folders) {
        const QDir portals(folder + QStringLiteral("/xdg-desktop-portal/portals"));
        for (const QString &name : portals.entryList({QStringLiteral("*.portal")}, QDir::Files)) {
            const QSettings description(portals.filePath(name), QSettings::IniFormat);
            const QString interfaces =
                description.value(QStringLiteral("portal/Interfaces")).toStringList().join(QLatin1Char(';'));
            if (interfaces.contains(QLatin1String("org.freedesktop.impl.portal.FileChooser")))
                return true;
        }
    }
    return false;
}

ThemeSurroundings currentThemeSurroundings()
{
    ThemeSurroundings surroundings;
    surroundings.requestedTheme = qEnvironmentVariable("QT_QPA_PLATFORMTHEME");
    surroundings.desktops =
        qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Without a session bus there is no portal to ask, whatever is installed.
    surroundings.portalFileChooser =
        !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && portalOffersFileChooser(dataFolders());
    const QString plugins =
        QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platformthemes/");
    surroundings.hasThemePlugin = [plugins](const QString &theme) {
        const QString file = theme == portalTheme ? QStringLiteral("libqxdgdesktopportal.so")
                                                  : QStringLiteral("libq%1.so").arg(theme);
        return QFileInfo::exists(plugins + file);
    };
    return surroundings;
}

void choosePlatformTheme()
{
    if (const std::optional<QString> theme = preferredPlatformTheme(currentThemeSurroundings()))
        qputenv("QT_QPA_PLATFORMTHEME", theme->toUtf8());
}

} // namespace quorlin::ui
