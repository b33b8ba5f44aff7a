#include "app/chatdaterange.h"

#include <QTimeZone>

namespace quorlin {

QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

QDateTime distantFuture()
{
    return QDateTime(QDate(4001, 1, 1), QTime(0, 0), QTimeZone::utc());
}

DateRange defaultDateRange(const QList<Message> &messages)
{
    std::optional<QDateTime> earliest;
    std::optional<QDateTime> latest;
    for (const Message &message : messages) {
        if (!message.rawDate || !message.rawDate->isValid())
            continue;
        if (!earliest || *message.rawDate < *earliest)
            earliest = message.rawDate;
        if (!latest || *message.rawDate > *latest)
            latest = message.rawDate;
    }
    if (!earliest)
        return {distantPast(), distantFuture()};
    const QDate lastDay = latest->toLocalTime().date();
    QDateTime to = lastDay.addDays(1).startOfDay(Qt::LocalTime).addSecs(-1);
    if (!to.isValid())
        to = *latest;
    return {earliest->toLocalTime().date().startOfDay(Qt::LocalTime), to};
}

QList<int> messagesInRange(const QList<Message> &messages, const QDateTime &from, const QDateTime &to)
{
    // Ends compared as instants once, rather than converting a local-time bound for every message.
    const qint64 first = from.toMSecsSinceEpoch();
    const qint64 last = to.toMSecsSinceEpoch();
    QList<int> indices;
    indices.reserve(messages.size());
    for (int i = 0; i < messages.size(); ++i) {
        const std::optional<QDateTime> &date = messages[i].rawDate;
        if (!date) {
            indices.append(i);
            continue;
        }
        const qint64 instant = date->toMSecsSinceEpoch();
        if (instant >= first && instant <= last)
            indices.append(i);
    }
    return indices;
}

} // namespace quorlin
