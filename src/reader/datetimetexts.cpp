#include "reader/datetimetexts.h"

namespace quorlin {

namespace {
constexpr qint64 msPerHour = 3'600'000;
constexpr qint64 msPerDay = 86'400'000;

qint64 floorDiv(qint64 value, qint64 divisor)
{
    return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}
} // namespace

int SMSReaderService::DateTimeTexts::timeUnitOf(const DisplayFormat &format)
{
    // Any "z" or "s" counts, even inside quoted text: that only makes the unit finer than needed.
    const QString &pattern = format.shortTimePattern();
    if (pattern.contains(QLatin1Char('z')))
        return 1;
    if (pattern.contains(QLatin1Char('s')))
        return 1000;
    return 60'000;
}

std::optional<int> SMSReaderService::DateTimeTexts::offsetForHour(qint64 hour)
{
    const auto offsetAt = [](qint64 ms) {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime().offsetFromUtc();
    };
    // The offset over a span, absent when the clock changes inside it.
    const auto offsetThrough = [&offsetAt](qint64 start, qint64 length) -> std::optional<int> {
        const int first = offsetAt(start);
        return first == offsetAt(start + length - 1) ? std::optional<int>(first) : std::nullopt;
    };
    // Clocks change a few times a year: a UTC day that starts and ends at one offset keeps it
    // throughout, so most days cost two conversions in all. Only a day with a change is looked at
    // hour by hour.
    const qint64 day = floorDiv(hour, 24);
    auto dayOffset = m_dayOffsets.constFind(day);
    if (dayOffset == m_dayOffsets.constEnd())
        dayOffset = m_dayOffsets.insert(day, offsetThrough(day * msPerDay, msPerDay));
    if (*dayOffset)
        return *dayOffset;
    auto hourOffset = m_hourOffsets.constFind(hour);
    if (hourOffset == m_hourOffsets.constEnd())
        hourOffset = m_hourOffsets.insert(hour, offsetThrough(hour * msPerHour, msPerHour));
    return *hourOffset;
}

std::pair<std::optional<QString>, std::optional<QString>>
SMSReaderService::DateTimeTexts::texts(const std::optional<QDateTime> &instant)
{
    if (!instant)
        return {};
    const qint64 ms = instant->toMSecsSinceEpoch();
    const qint64 hour = floorDiv(ms, msPerHour);
    if (hour != m_lastHour) {
        m_lastHour = hour;
        m_lastOffset = offsetForHour(hour);
    }
    if (!m_lastOffset)
        return formatDateAndTime(instant); // an hour with a clock change: convert exactly

    const qint64 localMs = ms + qint64(*m_lastOffset) * 1000;
    const qint64 day = floorDiv(localMs, msPerDay);
    const int msOfDay = int(localMs - day * msPerDay);

    if (day != m_lastDay) {
        auto date = m_dates.constFind(day);
        if (date == m_dates.constEnd()) {
            // Julian day 2440588 is 1970-01-01.
            date = m_dates.insert(day, m_format.shortDate(QDate::fromJulianDay(2440588 + day)));
        }
        m_lastDay = day;
        m_lastDate = *date;
    }
    const int unit = msOfDay / m_timeUnit;
    const auto format = [this, unit] {
        return m_format.shortTime(QTime::fromMSecsSinceStartOfDay(unit * m_timeUnit));
    };
    if (m_timeUnit == 60'000) {
        if (m_minuteTimes.empty())
            m_minuteTimes.resize(24 * 60);
        QString &time = m_minuteTimes[size_t(unit)];
        if (time.isNull())
            time = format();
        return {m_lastDate, time};
    }
    auto time = m_times.constFind(unit);
    if (time == m_times.constEnd())
        time = m_times.insert(unit, format());
    return {m_lastDate, *time};
}

} // namespace quorlin
