#include "ui/iconnames.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QLoggingCategory>
#include <QStandardPaths>

#include <algorithm>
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
    const QStringList system = QStandardPaths::locateAll(
        QStandardPaths::GenericDataLocation, QStringLiteral("icons"), QStandardPaths::LocateDirectory);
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

namespace quorlin::ui {

QUrl themeIconFileForSymbol(const QString &symbol, int logicalSize)
{
    const QString name = themeIconForSymbol(symbol);
    if (name.isEmpty())
        return {};
    static QHash<QString, QUrl> found;
    const QString key = name + QLatin1Char('@') + QString::number(logicalSize);
    if (const auto known = found.constFind(key); known != found.constEnd())
        return *known;

    // The theme's fixed sizes, the smallest that holds the symbol first, then the rest upwards.
    QList<int> sizes{16, 22, 32, 48, 64};
    std::stable_partition(sizes.begin(), sizes.end(),
                          [logicalSize](int size) { return size >= logicalSize; });
    QUrl file;
    for (const QString &root : QIcon::themeSearchPaths()) {
        const QDir theme(root + QLatin1Char('/') + QLatin1String(iconThemeName));
        if (!theme.exists())
            continue;
        const QStringList contexts = theme.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (int size : std::as_const(sizes)) {
            for (const QString &context : contexts) {
                const QString path = theme.filePath(context + QLatin1Char('/') + QString::number(size) +
                                                    QLatin1Char('/') + name + QStringLiteral(".svg"));
                if (QFileInfo(path).isFile()) {
                    file = QUrl::fromLocalFile(QFileInfo(path).canonicalFilePath());
                    break;
                }
            }
            if (!file.isEmpty())
                break;
        }
        if (!file.isEmpty())
            break;
    }
    found.insert(key, file);
    return file;
}

} // namespace quorlin::ui
