#include "ui/readingorder.h"

#include <QQuickItem>

namespace quorlin::ui {

namespace {

bool isPooled(const QQuickItem *row)
{
    return row->property("pooled").toBool();
}

} // namespace

void ReadingOrder::place(QQuickItem *row)
{
    if (!row || !row->parentItem() || isPooled(row))
        return;
    const int index = row->property("index").toInt();
    QQuickItem *before = nullptr; // the nearest row above
    QQuickItem *after = nullptr;  // the nearest row below
    int beforeIndex = 0;
    int afterIndex = 0;
    for (QQuickItem *other : row->parentItem()->childItems()) {
        if (other == row || other->objectName() != row->objectName() || isPooled(other))
            continue;
        const int otherIndex = other->property("index").toInt();
        if (otherIndex < index && (!before || otherIndex > beforeIndex)) {
            before = other;
            beforeIndex = otherIndex;
        } else if (otherIndex > index && (!after || otherIndex < afterIndex)) {
            after = other;
            afterIndex = otherIndex;
        }
    }
    if (before)
        row->stackAfter(before);
    else if (after)
        row->stackBefore(after);
}

} // namespace quorlin::ui
