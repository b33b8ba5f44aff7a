#pragma once

#include "sample/smsdatabasebuilder.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <QTimeZone>

namespace quorlin::testing {

// A time on 1 June 2025 (UTC), the day the message-kind fixtures are dated, as the message
// database stores it (nanoseconds since 2001).
inline qint64 onFixtureDay(int hour, int minute)
{
    return sample::SmsDatabaseBuilder::appleNanoseconds(
        QDateTime(QDate(2025, 6, 1), QTime(hour, minute), QTimeZone::utc()));
}

} // namespace quorlin::testing
