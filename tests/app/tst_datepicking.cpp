/*
 * Tests DatePicking's helpers for a date picker: the text shown for a day or a month, which days
 * and months fall between a minimum and a maximum, how picking a day keeps the current time of day
 * and clamps to the range, and that the year and month shown are those of local time.
 * runDatepickingTest fixes the time zone and the locale before the application starts, so texts
 * and local conversions come out the same on any machine.
 */
#include "app/datepicking.h"
#include "common/testregistration.h"

#include <QLocale>
#include <QTest>
#include <QTimeZone>

using namespace quorlin;

namespace {

// Uses the default local time spec, matching the local times the helpers are expected to return.
QDateTime localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

} // namespace

class TestDatePicking : public QObject {
    Q_OBJECT

private slots:
    void texts()
    {
        QCOMPARE(DatePicking::dayText(localTime(2025, 3, 2, 15)), QStringLiteral("Mar 2, 2025"));
        // A UTC midnight in year 1 and an invalid value both read "Any date".
        QCOMPARE(DatePicking::dayText(QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc())),
                 QStringLiteral("Any date"));
        QCOMPARE(DatePicking::dayText(QDateTime()), QStringLiteral("Any date"));
        QCOMPARE(DatePicking::monthTitle(2025, 3), QStringLiteral("March 2025"));
        QCOMPARE(DatePicking::monthTitle(2025, 13), QString());
    }

    void daySelectable_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<bool>("selectable");
        QTest::newRow("before") << QDate(2025, 3, 1) << false;
        QTest::newRow("first day, from its midnight") << QDate(2025, 3, 2) << true;
        QTest::newRow("inside") << QDate(2025, 3, 10) << true;
        QTest::newRow("last day, until its last second") << QDate(2025, 3, 20) << true;
        QTest::newRow("after") << QDate(2025, 3, 21) << false;
        QTest::newRow("not a day") << QDate() << false;
    }

    void daySelectable()
    {
        QFETCH(QDate, day);
        QFETCH(bool, selectable);
        // For the invalid row the call gets day 30 of month 2, which does not exist, so it must be
        // refused. The range covers day 2 from midnight through day 20 up to 23:59:59, so both end
        // days are whole.
        QCOMPARE(DatePicking::isDaySelectable(day.isValid() ? day.year() : 2025,
                                              day.isValid() ? day.month() : 2, day.isValid() ? day.day() : 30,
                                              localTime(2025, 3, 2), localTime(2025, 3, 20, 23, 59, 59)),
                 selectable);
    }

    void monthSelectable_data()
    {
        QTest::addColumn<int>("month");
        QTest::addColumn<bool>("selectable");
        QTest::newRow("month before") << 1 << false;
        QTest::newRow("month of the minimum") << 2 << true;
        QTest::newRow("month of the maximum") << 4 << true;
        QTest::newRow("month after") << 5 << false;
    }

    void monthSelectable()
    {
        QFETCH(int, month);
        QFETCH(bool, selectable);
        // The minimum lies late on the last day of month 2 and the maximum at the midnight that
        // starts month 4, so months 2 to 4 are selectable and months 1 and 5 are not.
        QCOMPARE(
            DatePicking::isMonthSelectable(2025, month, localTime(2025, 2, 28, 23), localTime(2025, 4, 1)),
            selectable);
    }

    void pickDay_data()
    {
        QTest::addColumn<QDateTime>("current");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QDateTime>("expected");
        const QDateTime minimum = localTime(2025, 3, 2);
        const QDateTime maximum = localTime(2025, 3, 20, 23, 59, 59);
        // A picked day takes the current value's time of day: midnight stays midnight and 23:59:59
        // stays 23:59:59. Days outside the range clamp to the exact minimum or maximum, and with
        // no current value the day starts at midnight.
        QTest::newRow("start of a range keeps midnight")
            << minimum << QDate(2025, 3, 5) << localTime(2025, 3, 5);
        QTest::newRow("end of a range keeps its last second")
            << maximum << QDate(2025, 3, 5) << localTime(2025, 3, 5, 23, 59, 59);
        QTest::newRow("held at the minimum") << localTime(2025, 3, 10, 0) << QDate(2025, 3, 1) << minimum;
        QTest::newRow("held at the maximum") << localTime(2025, 3, 10, 0) << QDate(2025, 3, 25) << maximum;
        QTest::newRow("no value yet") << QDateTime() << QDate(2025, 3, 7) << localTime(2025, 3, 7);
    }

    void pickDay()
    {
        QFETCH(QDateTime, current);
        QFETCH(QDate, day);
        QFETCH(QDateTime, expected);
        QCOMPARE(DatePicking::pickDay(current, day.year(), day.month(), day.day(), localTime(2025, 3, 2),
                                      localTime(2025, 3, 20, 23, 59, 59)),
                 expected);
    }

    void shownMonthIsLocal()
    {
        const QDateTime value(QDate(2025, 3, 31), QTime(23, 30), QTimeZone::utc());
        // Under the zone set in runDatepickingTest, 23:30 UTC is the afternoon of the same local
        // day. The expectation goes through toLocalTime, so it holds in any zone.
        QCOMPARE(DatePicking::yearOf(value), value.toLocalTime().date().year());
        QCOMPARE(DatePicking::monthOf(value), value.toLocalTime().date().month());
    }
};

static int runDatepickingTest(int argc, char **argv)
{
    // Both the zone and the locale are set before the application object exists and before any
    // test runs, so every date text and local conversion uses this zone and an English, United
    // States format.
    qputenv("TZ", "America/Los_Angeles");
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCoreApplication app(argc, argv);
    TestDatePicking test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
QUORLIN_REGISTER_TEST(runDatepickingTest);

#include "tst_datepicking.moc"
