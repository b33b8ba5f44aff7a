#include "ui/desktop.h"

#include "reader/linkdetector.h"

#include <QDesktopServices>
#include <QLocale>

#include <cmath>

namespace quorlin::ui {

QUrl Desktop::damagedBackupMailLink()
{
    return QUrl(QStringLiteral("mailto:%1?subject=Damaged%20backup").arg(QLatin1String(supportAddress)));
}

void Desktop::contactSupportAboutDamagedBackup()
{
    const QUrl link = damagedBackupMailLink();
    if (link.isValid())
        QDesktopServices::openUrl(link);
}

bool Desktop::openLink(const QString &address)
{
    const QUrl link(address, QUrl::StrictMode);
    if (!link.isValid() || !isLinkScheme(link.scheme()))
        return false;
    return QDesktopServices::openUrl(link);
}

QString Desktop::percentText(double percent)
{
    if (!std::isfinite(percent))
        percent = 0;
    const int whole = int(std::floor(qBound(0.0, percent, 100.0)));
    return QLocale().toString(whole) + QLatin1Char('%');
}

} // namespace quorlin::ui
