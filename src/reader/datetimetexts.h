#pragma once

#include "reader/smsreaderservice.h"
#include "support/displayformat.h"

#include <QHash>

#include <vector>

namespace quorlin {

// The short date and time texts of the messages of one load. Converting every instant to local
// time through the time-zone database is by far the slowest part of mapping a row, so the local
// offset is looked up once per UTC hour and the wall clock derived from it; the date text is
// remembered per local day. The texts equal those of formatDateAndTime.
class SMSReaderService::DateTimeTexts {
public:
    [[nodiscard]] std::pair<std::optional<QString>, std::optional<QString>>
    texts(const std::optional<QDateTime> &instant);

private:
    [[nodiscard]] std::optional<int> offsetForHour(qint64 hour);

    DisplayFormat m_format;
    // The finest unit the short time format shows, in milliseconds: times within one unit share a
    // text, so it is formatted once per minute for most locales instead of once per message.
    int m_timeUnit = timeUnitOf(m_format);
    // UTC day, and UTC hour within a day with a clock change -> offset, absent when it changes inside.
    QHash<qint64, std::optional<int>> m_dayOffsets;
    QHash<qint64, std::optional<int>> m_hourOffsets;
    QHash<qint64, QString> m_dates; // local Julian day -> text
    QHash<int, QString> m_times;    // local time of day in time units -> text
    // Messages come in date order, so most share the hour and the day of the one before: those
    // are answered without a lookup. Times of a minute unit are kept by their minute of the day.
    std::optional<qint64> m_lastHour;
    std::optional<int> m_lastOffset;
    std::optional<qint64> m_lastDay;
    QString m_lastDate;
    std::vector<QString> m_minuteTimes; // by minute of the day, empty until first used

    [[nodiscard]] static int timeUnitOf(const DisplayFormat &format);
};

} // namespace quorlin
