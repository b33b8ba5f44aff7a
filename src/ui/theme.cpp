#include "ui/theme.h"

#include "app/handedinstance.h"
#include "support/designtokens.h"

#include <QGuiApplication>
#include <QQmlEngine>

namespace quorlin::ui {

namespace {
QColor token(const char *hex)
{
    return hexColor(QString::fromLatin1(hex));
}

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(qBound(0.0, alpha, 1.0)));
    return colour;
}
} // namespace

Theme::Theme(const QPalette &platform, QObject *parent)
    : QObject(parent), m_platformDark(platform.color(QPalette::Window).lightnessF() < 0.5),
      m_dark(m_platformDark)
{
}

Theme *Theme::create(QQmlEngine *qmlEngine, QJSEngine *jsEngine)
{
    Q_UNUSED(jsEngine)
    if (Theme *handed = HandedInstance<Theme>::forQmlIfSet())
        return handed;
    return new Theme(QGuiApplication::palette(), qmlEngine);
}

void Theme::setPreference(SchemePreference preference)
{
    const bool dark =
        preference == SchemePreference::dark || (preference != SchemePreference::light && m_platformDark);
    if (dark == m_dark)
        return;
    m_dark = dark;
    emit changed();
}

#define QUORLIN_THEME_TOKEN(name)                                                                            \
    QColor Theme::name() const                                                                               \
    {                                                                                                        \
        return token((m_dark ? darkColours : lightColours).name);                                            \
    }
QUORLIN_THEME_TOKEN(background)
QUORLIN_THEME_TOKEN(text)
QUORLIN_THEME_TOKEN(secondary)
QUORLIN_THEME_TOKEN(fieldOutline)
QUORLIN_THEME_TOKEN(success)
QUORLIN_THEME_TOKEN(accent)
QUORLIN_THEME_TOKEN(lock)
QUORLIN_THEME_TOKEN(errorText)
QUORLIN_THEME_TOKEN(lightFill)
QUORLIN_THEME_TOKEN(fieldBackground)
QUORLIN_THEME_TOKEN(orange)
QUORLIN_THEME_TOKEN(red)
QUORLIN_THEME_TOKEN(separator)
QUORLIN_THEME_TOKEN(nameLine)
#undef QUORLIN_THEME_TOKEN

QColor Theme::buttonFill() const
{
    return m_dark ? lightFill() : fieldBackground();
}

QColor Theme::onAccent()
{
    return hexColor(u"#FFFFFF");
}

QColor Theme::mediaBackdrop()
{
    return hexColor(u"#1C1C1E");
}

QColor Theme::scrim(qreal alpha)
{
    return withAlpha(Qt::black, alpha);
}

QPalette Theme::palette() const
{
    const QColor ground = background();
    const QColor ink = text();
    QPalette palette(ink, ground);
    palette.setColor(QPalette::Window, ground);
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Base, m_dark ? fieldBackground() : ground);
    palette.setColor(QPalette::AlternateBase, fieldBackground());
    palette.setColor(QPalette::Text, ink);
    palette.setColor(QPalette::Button, buttonFill());
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::BrightText, onAccent());
    palette.setColor(QPalette::Highlight, accent());
    palette.setColor(QPalette::HighlightedText, onAccent());
    palette.setColor(QPalette::ToolTipBase, m_dark ? lightFill() : fieldBackground());
    palette.setColor(QPalette::ToolTipText, ink);
    palette.setColor(QPalette::PlaceholderText, secondary());
    palette.setColor(QPalette::Link, nameLine());
    palette.setColor(QPalette::Mid, fieldOutline());
    palette.setColor(QPalette::Light, m_dark ? lightFill() : ground);
    palette.setColor(QPalette::Midlight, m_dark ? lightFill() : fieldBackground());
    palette.setColor(QPalette::Dark, m_dark ? QColor(0x0F, 0x0F, 0x10) : fieldOutline().darker(130));
    palette.setColor(QPalette::Shadow, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Text, secondary());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, secondary());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, secondary());
    return palette;
}

QFont Theme::font(int pixelSize, int weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(qMax(1, pixelSize));
    font.setWeight(QFont::Weight(qBound(1, weight, 1000)));
    return font;
}

} // namespace quorlin::ui
