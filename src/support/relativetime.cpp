#include "support/relativetime.h"

#include <algorithm>
#include <limits>

namespace quorlin {

namespace {

QString unitText(qint64 count, const char *singular, const char *plural)
{
    return QStringLiteral("%1 %2").arg(count).arg(QLatin1String(count == 1 ? singular : plural));
}

} // namespace

QString relativeTimeText(const QDateTime &instant, const QDateTime &now)
{
    if (!instant.isValid() || !now.isValid())
        return QString();
    const qint64 signedSeconds = instant.secsTo(now);
    const bool future = signedSeconds < 0;
    // Saturate instead of negating the smallest value, which would overflow.
    const qint64 seconds =
        future ? (signedSeconds == std::numeric_limits<qint64>::min() ? std::numeric_limits<qint64>::max()
                                                                      : -signedSeconds)
               : signedSeconds;
    if (seconds < 60)
        return QStringLiteral("just now");

    constexpr qint64 minute = 60, hour = 60 * minute, day = 24 * hour;
    QString amount;
    if (seconds < hour)
        amount = unitText(seconds / minute, "minute", "minutes");
    else if (seconds < day)
        amount = unitText(seconds / hour, "hour", "hours");
    else if (seconds < 7 * day)
        amount = unitText(seconds / day, "day", "days");
    else if (seconds < 30 * day)
        amount = unitText(seconds / (7 * day), "week", "weeks");
    else if (seconds < 365 * day)
        // 30-day months, never "12 months": from 365 days on it is a year.
        amount = unitText(std::min<qint64>(seconds / (30 * day), 11), "month", "months");
    else
        amount = unitText(seconds / (365 * day), "year", "years");
    return future ? QStringLiteral("in ") + amount : amount + QStringLiteral(" ago");
}

} // namespace quorlin
