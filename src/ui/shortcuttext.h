#pragma once

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quorlin::ui {

// How a shortcut reads in a menu beside its command ("Ctrl+O"), for an Action's shortcut, which is
// either a standard key or a sequence written out.
class ShortcutText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE [[nodiscard]] static QString of(const QVariant &shortcut);
};

} // namespace quorlin::ui
