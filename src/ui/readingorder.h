#pragma once

#include <QObject>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace quorlin::ui {

// A screen reader reads a list's rows in the order of the list's items, which is the order the list
// happened to make them in: newest first when it opens at its end, and anywhere once rows are
// reused. place() moves a row among its siblings of the same kind (the same object name) by their
// "index" property, so the rows read in the order the screen shows them. A sibling whose "pooled"
// property is true waits for reuse and is passed over.
class ReadingOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE static void place(QQuickItem *row);
};

} // namespace quorlin::ui
