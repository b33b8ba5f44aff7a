/*
 * Checks the helpers that turn dates, counts, sizes, durations and backup records into display
 * strings, and the grouping of backups by device. Every date case is measured against the fixed
 * instant `now` instead of the clock. initTestCase pins the time zone to UTC and the default
 * locale to US English before any row runs, so month names, AM/PM and digit separators are known.
 * Each `_data` table feeds a slot of the same name that fetches one row and makes its comparisons.
 * backupAt builds the BackupInfo records that the snapshot and grouping tests share.
 */
#include "app/devicegroups.h"
#include "app/displaytexts.h"
#include "app/durationtext.h"
#include "common/testregistration.h"
#include "support/displayformat.h"
#include "support/relativetime.h"

#include <QTest>

#include <time.h>

using namespace quorlin;

namespace {

// Noon UTC on a fixed day. Each relative-time row subtracts its offset from this value and also
// passes it as the current time, so no result depends on when the test runs.
const QDateTime now(QDate(2025, 6, 15), QTime(12, 0), Qt::UTC);

// Sets only the identity, name, date and location. Tests that need a size set sizeBytes on the
// result afterwards.
BackupInfo backupAt(const QString &udid, const QString &name, const QDateTime &date, const QString &location)
{
    BackupInfo backup;
    backup.udid = udid;
    backup.deviceName = name;
    backup.backupDate = date;
    backup.location = location;
    return backup;
}

} // namespace

class TestDisplayTexts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Fixed zone and locale, so that dates and separators are known.
        qputenv("TZ", "UTC");
        // Makes the C runtime read the new TZ value. Without it, local-time conversions could keep
        // the zone the process started with.
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // Rows sit on both sides of each unit change, so a wrong threshold moves a row into the
    // neighbouring unit. 119 s still reads "1 minute ago", and 364 days must stop at 11 months
    // before "1 year" takes over. A negative offset puts the date in the future and switches to
    // "in …" wording, while anything within a minute in either direction reads "just now".
    void relativeTime_data()
    {
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("expected");
        const qint64 minute = 60, hour = 3600, day = 86400;
        QTest::newRow("now") << qint64(0) << "just now";
        QTest::newRow("59 s") << qint64(59) << "just now";
        QTest::newRow("1 min") << minute << "1 minute ago";
        QTest::newRow("119 s") << qint64(119) << "1 minute ago";
        QTest::newRow("2 min") << 2 * minute << "2 minutes ago";
        QTest::newRow("59 min") << hour - 1 << "59 minutes ago";
        QTest::newRow("1 h") << hour << "1 hour ago";
        QTest::newRow("23 h") << day - 1 << "23 hours ago";
        QTest::newRow("1 day") << day << "1 day ago";
        QTest::newRow("6 days") << 7 * day - 1 << "6 days ago";
        QTest::newRow("1 week") << 7 * day << "1 week ago";
        QTest::newRow("4 weeks") << 29 * day << "4 weeks ago";
        QTest::newRow("1 month") << 30 * day << "1 month ago";
        QTest::newRow("11 months, never 12") << 364 * day << "11 months ago";
        QTest::newRow("1 year") << 365 * day << "1 year ago";
        QTest::newRow("2 years") << 800 * day << "2 years ago";
        QTest::newRow("future within a minute") << qint64(-30) << "just now";
        QTest::newRow("in 1 minute") << -minute << "in 1 minute";
        QTest::newRow("in 2 hours") << -2 * hour << "in 2 hours";
        QTest::newRow("in 1 day") << -day << "in 1 day";
        QTest::newRow("in 3 years") << -3 * 365 * day << "in 3 years";
    }
    void relativeTime()
    {
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, expected);
        // secondsAgo is negated, so a positive row is a past date: 59 gives now minus 59 s.
        QCOMPARE(relativeTimeText(now.addSecs(-secondsAgo), now), expected);
    }

    // An invalid date on either side yields an empty string rather than "just now".
    void relativeTimeOfInvalidDateIsEmpty()
    {
        QCOMPARE(relativeTimeText(QDateTime(), now), QString());
        QCOMPARE(relativeTimeText(now, QDateTime()), QString());
    }

    // Initials come from at most the first two words, upper-cased, with runs of spaces ignored. A
    // blank title gives "?". A leading non-letter such as '+' is kept, so "+1 555 0100" gives
    // "+5". An emoji outside the basic plane must stay a whole surrogate pair, not be cut to half
    // of it.
    void avatarInitials_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two words") << "anna berg"
                                   << "AB";
        QTest::newRow("three words take two") << "Anna Maria Berg"
                                              << "AM";
        QTest::newRow("one word") << "anna"
                                  << "A";
        QTest::newRow("extra spaces") << "  anna   berg "
                                      << "AB";
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("only spaces") << "   "
                                     << "?";
        QTest::newRow("phone number") << "+1 555 0100"
                                      << "+5";
        QTest::newRow("emoji kept whole")
            << QStringLiteral("\U0001F600 party") << QStringLiteral("\U0001F600P");
    }
    void avatarInitials()
    {
        QFETCH(QString, title);
        QFETCH(QString, expected);
        QCOMPARE(quorlin::avatarInitials(title), expected);
    }

    // A single valid end prints that date alone. Two dates on the same calendar day collapse to
    // one date. Otherwise the two are joined with an en dash.
    void dateRange_data()
    {
        QTest::addColumn<QDateTime>("first");
        QTest::addColumn<QDateTime>("last");
        QTest::addColumn<QString>("expected");
        const QDateTime march2(QDate(2025, 3, 2), QTime(9, 0), Qt::UTC);
        const QDateTime march2Evening(QDate(2025, 3, 2), QTime(21, 30), Qt::UTC);
        const QDateTime april5(QDate(2025, 4, 5), QTime(12, 0), Qt::UTC);
        QTest::newRow("none") << QDateTime() << QDateTime() << "";
        QTest::newRow("first only") << march2 << QDateTime() << "Mar 2, 2025";
        QTest::newRow("last only") << QDateTime() << april5 << "Apr 5, 2025";
        QTest::newRow("same day is one date") << march2 << march2Evening << "Mar 2, 2025";
        QTest::newRow("range") << march2 << april5 << QStringLiteral("Mar 2, 2025 \u2013 Apr 5, 2025");
    }
    void dateRange()
    {
        QFETCH(QDateTime, first);
        QFETCH(QDateTime, last);
        QFETCH(QString, expected);
        // Maps an invalid QDateTime to nullopt, so the "none" row passes two empty optionals.
        const auto optional = [](const QDateTime &d) {
            return d.isValid() ? std::optional(d) : std::nullopt;
        };
        QCOMPARE(dateRangeText(optional(first), optional(last)), expected);
    }

    // US grouping uses commas. 0 and 42 have no separator, so the German expectation built in
    // counts() matches them unchanged.
    void counts_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("small") << qint64(42) << "42";
        QTest::newRow("grouped") << qint64(1234) << "1,234";
        QTest::newRow("millions") << qint64(1234567) << "1,234,567";
    }
    void counts()
    {
        QFETCH(qint64, count);
        QFETCH(QString, expected);
        QCOMPARE(countText(count), expected);
        // The German locale groups with periods, so swapping each comma for a period in the US
        // text gives the expected German string: 1,234,567 becomes 1.234.567.
        QCOMPARE(countText(count, QLocale(QLocale::German, QLocale::Germany)),
                 QString(expected).replace(QLatin1Char(','), QLatin1Char('.')));
    }

    // A single participant without a room is not a group. A non-empty room name makes it a group
    // even with one participant. After the room is reset, a second participant is enough.
    void groupConversation()
    {
        ChatSummary summary;
        summary.participants = {QStringLiteral("+15550100")};
        QVERIFY(!isGroupConversation(summary));
        summary.roomName = QString();
        QVERIFY(!isGroupConversation(summary)); // an empty room name is no room
        summary.roomName = QStringLiteral("chat123");
        QVERIFY(isGroupConversation(summary));
        summary.roomName.reset();
        summary.participants.append(QStringLiteral("+15550101"));
        QVERIFY(isGroupConversation(summary));
    }

    // The detail line joins the relative time and the size with a middle dot, in decimal units.
    // 12,345,678 bytes is 12.3 MB. 999,960,000 bytes would print as 1000.0 MB at one decimal, so
    // it switches to 1.0 GB. 1,234,500,000,000 bytes is 1,234.5 GB, with locale grouping applied
    // to the GB figure.
    void snapshotLines_data()
    {
        QTest::addColumn<qint64>("sizeBytes");
        QTest::addColumn<qint64>("secondsAgo");
        QTest::addColumn<QString>("detail");
        QTest::newRow("empty") << qint64(0) << qint64(10) << QStringLiteral("just now \u00b7 0.0 MB");
        QTest::newRow("megabytes") << qint64(12'345'678) << qint64(7200)
                                   << QStringLiteral("2 hours ago \u00b7 12.3 MB");
        QTest::newRow("below 1 GB") << qint64(999'000'000) << qint64(86400)
                                    << QStringLiteral("1 day ago \u00b7 999.0 MB");
        QTest::newRow("rounds up to GB")
            << qint64(999'960'000) << qint64(86400) << QStringLiteral("1 day ago \u00b7 1.0 GB");
        QTest::newRow("gigabytes") << qint64(2'345'000'000) << qint64(14 * 86400)
                                   << QStringLiteral("2 weeks ago \u00b7 2.3 GB");
        QTest::newRow("large, grouped") << qint64(1'234'500'000'000) << qint64(400 * 86400)
                                        << QStringLiteral("1 year ago \u00b7 1,234.5 GB");
    }
    void snapshotLines()
    {
        QFETCH(qint64, sizeBytes);
        QFETCH(qint64, secondsAgo);
        QFETCH(QString, detail);
        BackupInfo backup = backupAt(QStringLiteral("U"), QStringLiteral("Phone"), now.addSecs(-secondsAgo),
                                     QStringLiteral("/b"));
        backup.sizeBytes = sizeBytes;
        QCOMPARE(snapshotDetailText(backup, now), detail);
        // The title must be exactly the shared medium-date plus short-time format, and begin with
        // the medium date alone.
        QCOMPARE(snapshotTitleText(backup), DisplayFormat().mediumDateShortTime(backup.backupDate));
        QVERIFY(snapshotTitleText(backup).startsWith(DisplayFormat().mediumDate(backup.backupDate)));
    }

    void snapshotTitleAndDeleteMessage()
    {
        const BackupInfo backup =
            backupAt(QStringLiteral("U"), QStringLiteral("Phone"),
                     QDateTime(QDate(2025, 3, 2), QTime(13, 5), Qt::UTC), QStringLiteral("/b"));
        // The title joins date and time with "at". The delete message puts the title on its own
        // line above a fixed sentence.
        QCOMPARE(snapshotTitleText(backup), QStringLiteral("Mar 2, 2025 at 1:05 PM"));
        QCOMPARE(deleteConfirmationText(backup),
                 QStringLiteral("Mar 2, 2025 at 1:05 PM\nThis snapshot will be permanently removed."));
    }

    void completedBackupTexts()
    {
        BackupInfo backup =
            backupAt(QStringLiteral("U"), QStringLiteral("Ann's iPhone"),
                     QDateTime(QDate(2025, 3, 2), QTime(13, 5), Qt::UTC), QStringLiteral("/b"));
        backup.sizeBytes = 1'234'000'000;
        // 1,234,000,000 bytes gives 1.2 GB after the device name.
        QCOMPARE(completedDetailText(backup), QStringLiteral("Ann's iPhone \u00b7 1.2 GB"));
        // Unlike the snapshot title, this date text has no "at" between date and time.
        QCOMPARE(completedDateText(backup), QStringLiteral("Mar 2, 2025 1:05 PM"));
    }

    // Negative input is clamped to "0s". A whole minute drops the seconds part. There is no hour
    // unit, so 3605 s reads "60m 5s".
    void durations_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << qint64(0) << "0s";
        QTest::newRow("negative") << qint64(-5) << "0s";
        QTest::newRow("seconds") << qint64(45) << "45s";
        QTest::newRow("whole minute") << qint64(120) << "2m";
        QTest::newRow("minutes and seconds") << qint64(245) << "4m 5s";
        QTest::newRow("an hour in minutes") << qint64(3605) << "60m 5s";
    }
    void durations()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        QCOMPARE(abbreviatedDuration(seconds), expected);
    }

    // Milliseconds are cut to whole seconds, so 59,999 gives 0:59. Seconds always take two digits.
    // Minutes grow without an hour field: 4,500,000 ms is 75 minutes, "75:00". Negative input
    // shows "0:00".
    void playbackTimes_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("start") << qint64(0) << "0:00";
        QTest::newRow("negative") << qint64(-1500) << "0:00";
        QTest::newRow("part of a second dropped") << qint64(59999) << "0:59";
        QTest::newRow("minutes and seconds") << qint64(245000) << "4:05";
        QTest::newRow("over an hour in minutes") << qint64(4500000) << "75:00";
    }
    void playbackTimes()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(QString, expected);
        QCOMPARE(playbackTime(milliseconds), expected);
    }

    // Groups are ordered by each device's newest snapshot: A (day 10), then B (day 5), then the
    // undated C. Within a group, snapshots run newest first.
    void groupsByDeviceNewestFirst()
    {
        const QDateTime base(QDate(2025, 1, 1), QTime(12, 0), Qt::UTC);
        const QList<BackupInfo> backups{
            backupAt(QStringLiteral("A"), QStringLiteral("Old name"), base, QStringLiteral("/a1")),
            backupAt(QStringLiteral("B"), QStringLiteral("Bea"), base.addDays(5), QStringLiteral("/b1")),
            backupAt(QStringLiteral("A"), QStringLiteral("New name"), base.addDays(10),
                     QStringLiteral("/a2")),
            backupAt(QStringLiteral("C"), QStringLiteral("Undated"), QDateTime(), QStringLiteral("/c1")),
            backupAt(QStringLiteral("B"), QStringLiteral("Bea"), base.addDays(5), QStringLiteral("/b2")),
        };
        // Five backups across three device IDs must give three groups; A's two snapshots merge
        // despite different names.
        const QList<DeviceGroup> groups = groupBackupsByDevice(backups);
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].udid, QStringLiteral("A"));
        QCOMPARE(groups[0].deviceName, QStringLiteral("New name")); // the newest snapshot names the device
        QCOMPARE(groups[0].snapshots.size(), 2);
        QCOMPARE(groups[0].snapshots[0].location, QStringLiteral("/a2"));
        QCOMPARE(groups[1].udid, QStringLiteral("B"));
        // Equal dates keep their listed order.
        QCOMPARE(groups[1].snapshots[0].location, QStringLiteral("/b1"));
        QCOMPARE(groups[1].snapshots[1].location, QStringLiteral("/b2"));
        QCOMPARE(groups[2].udid, QStringLiteral("C")); // no date counts as the distant past
        // An empty input gives no groups at all.
        QVERIFY(groupBackupsByDevice({}).isEmpty());
    }
};

// Registers the class as a test that runs without a GUI application.
QUORLIN_TEST_GUILESS_MAIN(TestDisplayTexts)
#include "tst_displaytexts.moc"
