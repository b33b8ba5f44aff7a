#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quorlin::ui {

// What the desktop asks for, in the values of the portal's colour-scheme setting.
enum class SchemePreference { none = 0, dark = 1, light = 2 };

// The design tokens for QML in the scheme the desktop prefers, light or dark, switched live; and the
// system font at the designed sizes (a point is a logical pixel). Every colour a view draws comes
// from here; QML derives its translucent tints from these properties (Qt.rgba(Theme.text.r, ...)),
// so that the bindings follow a change of scheme.
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark NOTIFY changed)
    Q_PROPERTY(QColor background READ background NOTIFY changed)
    Q_PROPERTY(QColor text READ text NOTIFY changed)
    Q_PROPERTY(QColor onAccent READ onAccent CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor fieldOutline READ fieldOutline NOTIFY changed)
    Q_PROPERTY(QColor success READ success NOTIFY changed)
    Q_PROPERTY(QColor accent READ accent NOTIFY changed)
    Q_PROPERTY(QColor lock READ lock NOTIFY changed)
    Q_PROPERTY(QColor errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QColor lightFill READ lightFill NOTIFY changed)
    Q_PROPERTY(QColor fieldBackground READ fieldBackground NOTIFY changed)
    Q_PROPERTY(QColor orange READ orange NOTIFY changed)
    Q_PROPERTY(QColor red READ red NOTIFY changed)
    Q_PROPERTY(QColor separator READ separator NOTIFY changed)
    Q_PROPERTY(QColor nameLine READ nameLine NOTIFY changed)
    Q_PROPERTY(QColor buttonFill READ buttonFill NOTIFY changed)
    Q_PROPERTY(QColor mediaBackdrop READ mediaBackdrop CONSTANT)

public:
    // Starts in the scheme the platform's palette suggests until a preference arrives.
    explicit Theme(const QPalette &platform, QObject *parent = nullptr);

    // The program's own theme when it handed one over, else one for this engine.
    static Theme *create(QQmlEngine *qmlEngine, QJSEngine *jsEngine);

    [[nodiscard]] bool dark() const { return m_dark; }
    // The desktop's preference; with none, the platform palette's lightness decides.
    void setPreference(SchemePreference preference);
    [[nodiscard]] bool platformPrefersDark() const { return m_platformDark; }

    [[nodiscard]] QColor background() const;
    [[nodiscard]] QColor text() const;
    [[nodiscard]] static QColor onAccent(); // text and glyphs on a filled accent, in both schemes
    [[nodiscard]] QColor secondary() const;
    [[nodiscard]] QColor fieldOutline() const;
    [[nodiscard]] QColor success() const;
    [[nodiscard]] QColor accent() const;
    [[nodiscard]] QColor lock() const;
    [[nodiscard]] QColor errorText() const;
    [[nodiscard]] QColor lightFill() const;
    [[nodiscard]] QColor fieldBackground() const;
    [[nodiscard]] QColor orange() const;
    [[nodiscard]] QColor red() const;
    [[nodiscard]] QColor separator() const;
    [[nodiscard]] QColor nameLine() const;
    [[nodiscard]] QColor buttonFill() const;     // a plain push button's face
    [[nodiscard]] static QColor mediaBackdrop(); // behind a picture or a video, in both schemes

    // Black at `alpha` in both schemes: the dimming behind sheets, the scrims over pictures.
    Q_INVOKABLE [[nodiscard]] static QColor scrim(qreal alpha);

    // The palette the Fusion controls draw with in the current scheme.
    [[nodiscard]] QPalette palette() const;

    // The system font at `pixelSize` with `weight` (QML's Font.Normal, Font.Medium, Font.DemiBold...).
    Q_INVOKABLE [[nodiscard]] static QFont font(int pixelSize, int weight = QFont::Normal);

signals:
    void changed();

private:
    bool m_platformDark = false;
    bool m_dark = false;
};

} // namespace quorlin::ui
