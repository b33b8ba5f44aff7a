#include "ui/theme.h"

#include "support/designtokens.h"

#include <QGuiApplication>

namespace quorlin::ui {

namespace {
QColor token(const char *hex)
{
    return hexColor(QString::fromLatin1(hex));
}
} // namespace

QColor Theme::white()
{
    return hexColor(u"#FFFFFF");
}
QColor Theme::black()
{
    return token(tokens::black);
}
QColor Theme::secondary()
{
    return token(tokens::secondaryGrey);
}
QColor Theme::fieldOutline()
{
    return token(tokens::fieldOutline);
}
QColor Theme::success()
{
    return token(tokens::success);
}
QColor Theme::accent()
{
    return token(tokens::accent);
}
QColor Theme::lock()
{
    return token(tokens::lock);
}
QColor Theme::errorText()
{
    return token(tokens::errorText);
}
QColor Theme::lightFill()
{
    return token(tokens::lightFill);
}
QColor Theme::fieldBackground()
{
    return token(tokens::fieldBackground);
}
QColor Theme::orange()
{
    return hexColor(u"#FF9500");
}
QColor Theme::red()
{
    return hexColor(u"#FF3B30");
}
QColor Theme::separator()
{
    return hexColor(u"#1F000000"); // black at 12 %
}

QFont Theme::font(int pixelSize, int weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(qMax(1, pixelSize));
    font.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    return font;
}

} // namespace quorlin::ui
