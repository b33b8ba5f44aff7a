#include "ui/iconnames.h"

#include <QIcon>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <array>

namespace quorlin::ui {

namespace {

// Monochrome action and status icons where Breeze has them, so that `icon.color` tints them to
// the colour a view gives.
constexpr std::array table{
    SymbolIcon{"app.badge", "application-menu"},
    SymbolIcon{"arrow.clockwise", "view-refresh"},
    SymbolIcon{"arrow.counterclockwise", "edit-reset"},
    SymbolIcon{"arrow.down", "go-down"},
    SymbolIcon{"bubble.left", "dialog-messages"},
    SymbolIcon{"calendar", "view-calendar"},
    SymbolIcon{"checkmark", "checkmark"},
    SymbolIcon{"checkmark.circle.fill", "dialog-ok-apply"},
    SymbolIcon{"chevron.down", "arrow-down"},
    SymbolIcon{"chevron.left", "arrow-left"},
    SymbolIcon{"chevron.right", "arrow-right"},
    SymbolIcon{"chevron.up", "arrow-up"},
    SymbolIcon{"circle", "draw-circle"},
    SymbolIcon{"doc", "document-properties"},
    SymbolIcon{"doc.richtext", "document-preview"},
    SymbolIcon{"doc.text", "view-list-text"},
    SymbolIcon{"envelope", "mail-message"},
    SymbolIcon{"exclamationmark", "emblem-important-symbolic"},
    SymbolIcon{"exclamationmark.triangle", "data-warning"},
    SymbolIcon{"exclamationmark.triangle.fill", "data-warning"},
    SymbolIcon{"externaldrive", "drive-harddisk"},
    SymbolIcon{"face.smiling", "smiley"},
    SymbolIcon{"folder", "document-open-folder"},
    SymbolIcon{"globe", "globe"},
    SymbolIcon{"gearshape", "configure"},
    SymbolIcon{"hand.draw", "draw-freehand"},
    SymbolIcon{"info.circle", "help-about"},
    SymbolIcon{"iphone", "smartphone"},
    SymbolIcon{"iphone.gen3", "phone-symbolic"},
    SymbolIcon{"largecircle.fill.circle", "checkbox"},
    SymbolIcon{"link", "link"},
    SymbolIcon{"lock.fill", "object-locked"},
    SymbolIcon{"lock.iphone", "object-locked"},
    SymbolIcon{"magnifyingglass", "edit-find"},
    SymbolIcon{"message", "dialog-messages"},
    SymbolIcon{"message.fill", "dialog-messages"},
    SymbolIcon{"paperclip", "mail-attachment"},
    SymbolIcon{"pencil.tip", "draw-brush"},
    SymbolIcon{"person.2.fill", "group"},
    SymbolIcon{"photo", "photo"},
    SymbolIcon{"pause.fill", "media-playback-pause"},
    SymbolIcon{"play.circle.fill", "media-playback-start"},
    SymbolIcon{"play.fill", "media-playback-start"},
    SymbolIcon{"play.rectangle.fill", "view-media-playlist"},
    SymbolIcon{"plus", "list-add"},
    SymbolIcon{"square.and.arrow.up", "document-export"},
    SymbolIcon{"tablecells", "table"},
    SymbolIcon{"trash", "edit-delete"},
    SymbolIcon{"waveform", "view-media-visualization"},
    SymbolIcon{"xmark", "window-close"},
    SymbolIcon{"xmark.circle.fill", "edit-clear"},
};

Q_LOGGING_CATEGORY(iconLog, "quorlin.ui.icons")

} // namespace

std::span<const SymbolIcon> symbolIcons()
{
    return table;
}

void configureIconTheme()
{
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList system =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    for (const QString &folder : system) {
        if (!paths.contains(folder))
            paths.append(folder);
    }
    QIcon::setThemeSearchPaths(paths);
    QIcon::setThemeName(QString::fromLatin1(iconThemeName));
}

QString themeIconForSymbol(const QString &symbol)
{
    for (const SymbolIcon &entry : table) {
        if (symbol == QLatin1String(entry.symbol))
            return QString::fromLatin1(entry.themeIcon);
    }
    if (!symbol.isEmpty())
        qCWarning(iconLog, "Quorlin has no icon for the symbol \"%s\"", qPrintable(symbol));
    return {};
}

} // namespace quorlin::ui
