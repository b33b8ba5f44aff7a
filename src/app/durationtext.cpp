/*
 * Turns second and millisecond counts into short duration texts and player clock texts, treating
 * negative input as zero.
 */
#include "app/durationtext.h"

namespace quorlin {

QString abbreviatedDuration(qint64 seconds)
{
    if (seconds <= 0)
        return QStringLiteral("0s");
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds % 60;
    if (minutes == 0)
        return QStringLiteral("%1s").arg(rest);
    if (rest == 0)
        return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1m %2s").arg(minutes).arg(rest);
}

QString playbackTime(qint64 milliseconds)
{
    const qint64 seconds = milliseconds > 0 ? milliseconds / 1000 : 0;
    // Minutes never roll over into hours: 4,505,000 ms is 4505 s, which gives "75:05".
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace quorlin
