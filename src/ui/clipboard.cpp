#include "ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace quorlin::ui {

void Clipboard::setText(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

QString Clipboard::text()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    return clipboard ? clipboard->text() : QString();
}

} // namespace quorlin::ui
