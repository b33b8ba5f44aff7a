#include "ui/shortcuttext.h"

#include <QKeySequence>

namespace quorlin::ui {

QString ShortcutText::of(const QVariant &shortcut)
{
    if (!shortcut.isValid())
        return {};
    if (shortcut.metaType().id() == QMetaType::QString)
        return QKeySequence::fromString(shortcut.toString(), QKeySequence::PortableText)
            .toString(QKeySequence::NativeText);
    if (shortcut.metaType().id() == QMetaType::QKeySequence)
        return shortcut.value<QKeySequence>().toString(QKeySequence::NativeText);
    bool isNumber = false;
    const int standard = shortcut.toInt(&isNumber);
    if (!isNumber || standard <= QKeySequence::UnknownKey)
        return {};
    // A standard key may have several bindings; the menu shows the first, as desktops do.
    const QList<QKeySequence> bindings = QKeySequence::keyBindings(QKeySequence::StandardKey(standard));
    return bindings.isEmpty() ? QString() : bindings.first().toString(QKeySequence::NativeText);
}

} // namespace quorlin::ui
