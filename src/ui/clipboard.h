#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorlin::ui {

// The system clipboard for QML, which has no access of its own: copied messages go here.
class Clipboard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static void setText(const QString &text);
    Q_INVOKABLE [[nodiscard]] static QString text();
};

} // namespace quorlin::ui
