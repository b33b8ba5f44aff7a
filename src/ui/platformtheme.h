#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace quorlin::ui {

// What decides which platform theme Qt should load, read before the application starts.
struct ThemeSurroundings {
    QString requestedTheme;         // QT_QPA_PLATFORMTHEME as the user or the desktop set it
    QStringList desktops;           // XDG_CURRENT_DESKTOP, split at ':'
    bool portalFileChooser = false; // the session bus can start a portal with a file chooser
    std::function<bool(const QString &theme)> hasThemePlugin;
};

// The theme to ask Qt for so that file dialogs are the desktop's own: the desktop portal's when the
// session offers its file chooser, else GTK's on GNOME and its relatives. Nothing when the user or
// the desktop chose a theme, or on KDE, whose theme Qt loads by itself.
[[nodiscard]] std::optional<QString> preferredPlatformTheme(const ThemeSurroundings &surroundings);

// The surroundings of this process: its environment, the D-Bus service files under the XDG data
// folders, and Qt's installed theme plugins.
[[nodiscard]] ThemeSurroundings currentThemeSurroundings();

// Whether a portal that implements the file chooser can be started on the session bus, from the
// service and portal description files under `dataFolders`.
[[nodiscard]] bool portalOffersFileChooser(const QStringList &dataFolders);

// Sets QT_QPA_PLATFORMTHEME when preferredPlatformTheme() names one; before QGuiApplication exists.
void choosePlatformTheme();

} // namespace quorlin::ui
