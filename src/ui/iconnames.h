#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <span>

namespace quorlin::ui {

// The designed symbol names ("plus", "lock.fill", ...) and the Breeze icon each one is drawn with.
// Views never spell an icon-theme name: they ask this table.
struct SymbolIcon {
    const char *symbol;
    const char *themeIcon;
};

[[nodiscard]] std::span<const SymbolIcon> symbolIcons();

// The theme icon of a symbol; empty (with a warning naming the symbol) when the table lacks it.
[[nodiscard]] QString themeIconForSymbol(const QString &symbol);

// The icon theme the program draws with.
inline constexpr auto iconThemeName = "breeze";

// Selects the theme and makes sure the system's icon folders are searched: some platform
// plugins (the offscreen one, for example) search only the program's resources.
void configureIconTheme();

// The drawing of a symbol's icon made for `logicalSize`, as a file of the theme: Qt 6.4 looks a
// named theme icon up at its size in device pixels, so at a scale of 2 a 16-pixel symbol would be
// drawn from the theme's 32- or 64-pixel design (a full-colour device picture, for the phone).
// The file's vector drawing is then rendered sharp at any scale. Empty when the theme has none.
[[nodiscard]] QUrl themeIconFileForSymbol(const QString &symbol, int logicalSize);

// The table for QML: `icon.name: Icons.name("plus")`.
class Icons : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE [[nodiscard]] QString name(const QString &symbol) const { return themeIconForSymbol(symbol); }
    Q_INVOKABLE [[nodiscard]] QUrl file(const QString &symbol, int logicalSize) const
    {
        return themeIconFileForSymbol(symbol, logicalSize);
    }
};

} // namespace quorlin::ui
