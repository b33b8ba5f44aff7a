#include "export/daterangefilter.h"

#include <QTimeZone>

#include <limits>

namespace quorlin {

Chat filteredChat(const Chat &chat, const QDateTime &from, const QDateTime &to)
{
    Chat result = chat;
    result.items.clear();
    for (const Message &message : chat.items) {
        if (!message.rawDate || (*message.rawDate >= from && *message.rawDate <= to))
            result.items.append(message);
    }
    result.messageCount = int(result.items.size());
    return result;
}

Chat filteredToDays(const Chat &chat, std::optional<QDate> from, std::optional<QDate> to)
{
    if (!from && !to)
        return chat;
    const QDateTime start =
        from ? startOfLocalDay(*from)
             : QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::min() / 4, QTimeZone::utc());
    const QDateTime end =
        to ? endOfLocalDay(*to)
           : QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() / 4, QTimeZone::utc());
    return filteredChat(chat, start, end);
}

QDateTime startOfLocalDay(const QDate &day)
{
    return day.startOfDay(Qt::LocalTime);
}

QDateTime endOfLocalDay(const QDate &day)
{
    return day.endOfDay(Qt::LocalTime);
}

} // namespace quorlin
