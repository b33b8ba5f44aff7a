#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace quorlin {

// The rules of the conversation view's day pickers, which show a month of days and let the user
// pick one inside limits. Days are calendar days in the local time zone; months are 1 to 12.
class DatePicking : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // The date in the locale's medium style ("Mar 2, 2025"); "Any date" for the open ends of a
    // range, which lie beyond any real message.
    Q_INVOKABLE [[nodiscard]] static QString dayText(const QDateTime &value);
    // The title above a month's days, for example "March 2025".
    Q_INVOKABLE [[nodiscard]] static QString monthTitle(int year, int month);
    // Whether the range reaches no real date at either end, so there is nothing to pick.
    Q_INVOKABLE [[nodiscard]] static bool isOpenEnded(const QDateTime &value);

    // Whether any part of the day lies within minimum through maximum.
    Q_INVOKABLE [[nodiscard]] static bool isDaySelectable(int year, int month, int day,
                                                          const QDateTime &minimum, const QDateTime &maximum);
    // Whether any day of the month can be picked.
    Q_INVOKABLE [[nodiscard]] static bool isMonthSelectable(int year, int month, const QDateTime &minimum,
                                                            const QDateTime &maximum);
    // The picked day at the time of day `current` has, held within minimum through maximum. A picker
    // has day precision: the time of day of its value is kept, as the range's ends need it.
    Q_INVOKABLE [[nodiscard]] static QDateTime pickDay(const QDateTime &current, int year, int month, int day,
                                                       const QDateTime &minimum, const QDateTime &maximum);
    // The month to show first: the value's, in the local time zone.
    Q_INVOKABLE [[nodiscard]] static int yearOf(const QDateTime &value);
    Q_INVOKABLE [[nodiscard]] static int monthOf(const QDateTime &value);
};

} // namespace quorlin
