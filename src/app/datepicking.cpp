/*
 * Static rules for the day pickers, working on local calendar days taken from QDateTime values.
 * Any value whose local year falls outside 1900 to 3000 counts as an open end of a range, so
 * dayText() shows "Any date" for it. The selectable checks compare days with the local days of
 * minimum and maximum, and pickDay() keeps the time of day of the current value.
 */
#include "app/datepicking.h"

#include "support/displayformat.h"

#include <QLocale>

namespace quorlin {

namespace {

// Real message dates lie well inside these years; the open ends of a range lie outside.
constexpr int firstRealYear = 1900;
constexpr int lastRealYear = 3000;

QDate localDate(const QDateTime &value)
{
    return value.toLocalTime().date();
}

} // namespace

QString DatePicking::dayText(const QDateTime &value)
{
    if (isOpenEnded(value))
        return QStringLiteral("Any date");
    return DisplayFormat().mediumDate(value);
}

QString DatePicking::monthTitle(int year, int month)
{
    if (month < 1 || month > 12)
        return QString();
    return QStringLiteral("%1 %2").arg(QLocale().standaloneMonthName(month), QString::number(year));
}

bool DatePicking::isOpenEnded(const QDateTime &value)
{
    // An unset value is treated like an open end.
    if (!value.isValid())
        return true;
    const int year = localDate(value).year();
    return year < firstRealYear || year > lastRealYear;
}

bool DatePicking::isDaySelectable(int year, int month, int day, const QDateTime &minimum,
                                  const QDateTime &maximum)
{
    const QDate date(year, month, day);
    // An impossible date such as February 30, or an unset limit, makes the day unselectable.
    if (!date.isValid() || !minimum.isValid() || !maximum.isValid())
        return false;
    return date >= localDate(minimum) && date <= localDate(maximum);
}

bool DatePicking::isMonthSelectable(int year, int month, const QDateTime &minimum, const QDateTime &maximum)
{
    const QDate first(year, month, 1);
    if (!first.isValid() || !minimum.isValid() || !maximum.isValid())
        return false;
    const QDate last = first.addDays(first.daysInMonth() - 1);
    // The month overlaps the limits when its last day is not before the minimum's day and its
    // first day is not after the maximum's. For example, a minimum on March 15 makes March
    // selectable but not February.
    return last >= localDate(minimum) && first <= localDate(maximum);
}

QDateTime DatePicking::pickDay(const QDateTime &current, int year, int month, int day,
                               const QDateTime &minimum, const QDateTime &maximum)
{
    const QDate date(year, month, day);
    if (!date.isValid())
        return current;
    // Without a valid current value, the picked day starts at midnight.
    const QTime time = current.isValid() ? current.toLocalTime().time() : QTime(0, 0);
    QDateTime picked(date, time);
    // Clamping keeps the result inside the limits: picking the minimum's own day at an earlier
    // time of day returns the minimum itself.
    if (minimum.isValid() && picked < minimum)
        picked = minimum;
    if (maximum.isValid() && picked > maximum)
        picked = maximum;
    return picked;
}

int DatePicking::yearOf(const QDateTime &value)
{
    return localDate(value).year();
}

int DatePicking::monthOf(const QDateTime &value)
{
    return localDate(value).month();
}

} // namespace quorlin
