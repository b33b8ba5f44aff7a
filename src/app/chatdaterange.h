#pragma once

#include "model/message.h"

#include <QDateTime>
#include <QList>

namespace quorlin {

// The ends of an open date range: far enough out to hold every real message.
[[nodiscard]] QDateTime distantPast();
[[nodiscard]] QDateTime distantFuture();

// The range a loaded conversation starts with: from the start of the day of its first dated message
// to the last second (23:59:59) of the day of its last one, in the local time zone; the open range
// when no message has a date.
struct DateRange {
    QDateTime from;
    QDateTime to;
};
[[nodiscard]] DateRange defaultDateRange(const QList<Message> &messages);

// The indices of the messages inside a range, both ends included; undated messages are always in.
[[nodiscard]] QList<int> messagesInRange(const QList<Message> &messages, const QDateTime &from,
                                         const QDateTime &to);

} // namespace quorlin
