#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace quorlin::ui {

// The design tokens for QML: colours read through hexColor, and the system font at the designed
// sizes (a point is a logical pixel).
class Theme : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QColor white READ white CONSTANT)
    Q_PROPERTY(QColor black READ black CONSTANT)
    Q_PROPERTY(QColor secondary READ secondary CONSTANT)
    Q_PROPERTY(QColor fieldOutline READ fieldOutline CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor lock READ lock CONSTANT)
    Q_PROPERTY(QColor errorText READ errorText CONSTANT)
    Q_PROPERTY(QColor lightFill READ lightFill CONSTANT)
    Q_PROPERTY(QColor fieldBackground READ fieldBackground CONSTANT)
    Q_PROPERTY(QColor orange READ orange CONSTANT)
    Q_PROPERTY(QColor red READ red CONSTANT)
    Q_PROPERTY(QColor separator READ separator CONSTANT)

public:
    using QObject::QObject;

    [[nodiscard]] static QColor white();
    [[nodiscard]] static QColor black();
    [[nodiscard]] static QColor secondary();
    [[nodiscard]] static QColor fieldOutline();
    [[nodiscard]] static QColor success();
    [[nodiscard]] static QColor accent();
    [[nodiscard]] static QColor lock();
    [[nodiscard]] static QColor errorText();
    [[nodiscard]] static QColor lightFill();
    [[nodiscard]] static QColor fieldBackground();
    // The system colours the views name without a token.
    [[nodiscard]] static QColor orange();
    [[nodiscard]] static QColor red();
    [[nodiscard]] static QColor separator();

    // The system font at `pixelSize` with `weight` (QML's Font.Normal, Font.Medium, Font.DemiBold...).
    Q_INVOKABLE [[nodiscard]] static QFont font(int pixelSize, int weight = QFont::Normal);
};

} // namespace quorlin::ui
