/*
 * Checks, as data-driven QTest cases, the text rules applied to each line the backup tool prints.
 * The rules cover which lines reach the live log, which prompt or failure advice a line maps to,
 * when a locked-device failure earns another attempt, and how percentages are thinned out before
 * they are published. isLogWorthy, promptMessage, needsUnlockRetry and failureMessage are called
 * directly. The last two tests instead feed lines through MobileDeviceService::handleBackupLine
 * and read the results back from its liveLog and its BackupProgress object. Those services are
 * built on the folder path "/nonexistent", since only line handling is exercised.
 */
#include "device/backupoutput.h"
#include "device/mobiledeviceservice.h"
#include "common/testregistration.h"

#include <QSignalSpy>
#include <QTest>

using namespace quorlin;

namespace {

// Expected text shared by three prompt rows: "Passcode required", "Password-Protected" and the
// code-209 service error all map to this one message.
const QString unlockPasscode = QStringLiteral("Unlock your iPhone — enter your passcode on the device.");

// Collects each percent value the progress object announces while the given lines are handled, in
// the order they were announced. The lambda captures values and service by reference, so its
// connection must be removed before values goes out of scope.
QList<double> publishedPercentages(MobileDeviceService &service, const QStringList &lines)
{
    QList<double> values;
    QObject::connect(service.progress(), &BackupProgress::percentChanged, service.progress(),
                     [&] { values.append(service.progress()->percent()); });
    for (const QString &line : lines)
        service.handleBackupLine(line);
    // Runs pending events once, so percentChanged deliveries that are still queued reach the
    // lambda before the list is returned.
    QCoreApplication::processEvents();
    // Passing nullptr for both receiver and slot removes every connection to percentChanged on
    // this progress object, including the lambda above.
    QObject::disconnect(service.progress(), &BackupProgress::percentChanged, nullptr, nullptr);
    return values;
}

} // namespace

class TestBackupOutput : public QObject {
    Q_OBJECT

private slots:
    // Blank lines and progress bars are kept out of the log. A line with a percent followed by
    // "Finished" is dropped whether or not it starts with a bracket or the bracket closes. A bar
    // holding an arrow, an ordinary sentence, and bar-like text without "Finished" are kept. A
    // trailing carriage return does not make a sentence unworthy.
    void logWorthiness_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("worthy");
        QTest::newRow("spaces only") << QStringLiteral("    ") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("progress bar") << QStringLiteral("[=====     ] 45% Finished") << false;
        QTest::newRow("empty bar") << QStringLiteral("[] 0% Finished") << false;
        QTest::newRow("arrow inside") << QStringLiteral("[====>     ] 45% Finished") << true;
        QTest::newRow("status sentence") << QStringLiteral("Receiving files") << true;
        QTest::newRow("finished without percent") << QStringLiteral("Backup Finished") << true;
        QTest::newRow("percent finished") << QStringLiteral("12% Finished") << false;
        QTest::newRow("bracket without close") << QStringLiteral("[==== 45% Finished") << false;
        QTest::newRow("bracket without close or finished") << QStringLiteral("[==== 45% done") << true;
        QTest::newRow("trailing carriage return") << QStringLiteral("Receiving files\r") << true;
    }
    void logWorthiness()
    {
        QFETCH(QString, line);
        QFETCH(bool, worthy);
        QCOMPARE(isLogWorthy(line), worthy);
    }

    // Each row maps tool output to the status text shown while the tool waits on the user. The
    // "earlier row wins" row contains both "passcode" and "unlock" and expects the
    // waiting-for-passcode message. So the rules are tried in a fixed order and the first match
    // decides. The "trust" rows show that a line mentioning trust gets the trust advice, with or
    // without "not paired".
    void prompts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("confirm, capital P") << QStringLiteral("Please confirm on the device")
                                            << QStringLiteral("Confirm the backup prompt on your iPhone.");
        QTest::newRow("password") << QStringLiteral("Please enter the backup password")
                                  << QStringLiteral("Enter the backup password on your iPhone.");
        QTest::newRow("encrypted") << QStringLiteral("Backup will be encrypted.")
                                   << QStringLiteral("Backup is encrypted — keep your iPhone unlocked.");
        QTest::newRow("earlier row wins")
            << QStringLiteral("Waiting for passcode... please unlock")
            << QStringLiteral("Enter your passcode on the iPhone to start the backup.");
        QTest::newRow("passcode required") << QStringLiteral("Passcode required") << unlockPasscode;
        QTest::newRow("password-protected")
            << QStringLiteral("Device is Password-Protected") << unlockPasscode;
        QTest::newRow("device locked") << QStringLiteral("ERROR: device locked")
                                       << QStringLiteral("Unlock your iPhone to continue the backup.");
        // A service start refused with error code 209 is shown with the same unlock-passcode
        // advice as the passcode-required rows.
        QTest::newRow("209") << QStringLiteral("ERROR: Could not start service: error code 209")
                             << unlockPasscode;
        QTest::newRow("trust") << QStringLiteral("Please trust this computer")
                               << QStringLiteral("Tap Trust on your iPhone, then enter your passcode.");
        QTest::newRow("trust not paired")
            << QStringLiteral("Trust dialog: device not paired")
            << QStringLiteral("Tap Trust on your iPhone, then enter your passcode.");
        QTest::newRow("nothing") << QStringLiteral("Receiving files") << QString();
    }
    void prompts()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        // value_or turns a missing message into empty text, which is how the "nothing" row expects
        // no prompt.
        QCOMPARE(promptMessage(text).value_or(QString()), message);
    }

    // Retries are allowed for attempt indexes 0 through 4 and refused from 5 on: code 209 at index
    // 4 retries, at index 5 it does not. The 209 match ignores case, as in "Error Code 209". The
    // waiting and both "protected" phrases also trigger a retry. A plain "locked" line or a
    // lockdownd connection failure does not.
    void unlockRetry_data()
    {
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<bool>("retry");
        QTest::newRow("209 first attempt") << QStringLiteral("x\nERROR: Error Code 209") << 0 << true;
        QTest::newRow("209 fifth attempt") << QStringLiteral("error code 209") << 4 << true;
        QTest::newRow("209 sixth attempt") << QStringLiteral("error code 209") << 5 << false;
        QTest::newRow("waiting") << QStringLiteral("Waiting for passcode") << 1 << true;
        QTest::newRow("password protected") << QStringLiteral("password protected") << 0 << true;
        QTest::newRow("passcode protected") << QStringLiteral("passcode protected") << 0 << true;
        QTest::newRow("locked is not a trigger") << QStringLiteral("device is locked") << 0 << false;
        QTest::newRow("other failure")
            << QStringLiteral("ERROR: could not connect to lockdownd") << 0 << false;
    }
    void unlockRetry()
    {
        QFETCH(QString, log);
        QFETCH(int, attempt);
        QFETCH(bool, retry);
        QCOMPARE(needsUnlockRetry(log, attempt), retry);
    }

    // Maps the run's collected output plus error text to end-of-run advice. The joined
    // "PasswordProtected" form gives the passcode-locked advice, while the spaced "password
    // protected" matches nothing. "locked" is checked before the lockdownd rule, even though the
    // lockdownd line comes first in the text. An exit line with no known phrase yields no message.
    void failureMessages_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("message");
        QTest::newRow("waiting")
            << QStringLiteral("Waiting for passcode\nidevicebackup2 exited with code 1: ")
            << QStringLiteral("Your iPhone wasn't unlocked in time. Unlock it now and tap Try Again.");
        QTest::newRow("passcode protected")
            << QStringLiteral("PasswordProtected")
            << QStringLiteral("Your iPhone is passcode-locked. Unlock it on the device, then try again.");
        // Two lines that both carry error code 209 still give the single passcode-locked message,
        // not the tool's raw text.
        QTest::newRow("service refused on a locked phone")
            << QStringLiteral("ERROR: Could not start service com.apple.mobilebackup2: error code 209\n"
                              "idevicebackup2 exited with code 1: ERROR: Could not start service "
                              "com.apple.mobilebackup2: error code 209 (MBErrorDomain)")
            << QStringLiteral("Your iPhone is passcode-locked. Unlock it on the device, then try again.");
        QTest::newRow("space form is no failure phrase") << QStringLiteral("password protected") << QString();
        QTest::newRow("locked beats lockdownd")
            << QStringLiteral("ERROR: Could not connect to LOCKDOWND\nThe device is locked")
            << QStringLiteral("Your iPhone is locked. Unlock it and try again.");
        QTest::newRow("denied")
            << QStringLiteral("User denied the backup")
            << QStringLiteral("Backup was declined on the iPhone. Tap Trust on your iPhone and try again.");
        QTest::newRow("trust") << QStringLiteral("trust: not paired")
                               << QStringLiteral(
                                      "Tap Trust on your iPhone and enter your passcode, then try again.");
        QTest::newRow("lockdownd")
            << QStringLiteral("Could not connect to lockdownd, error code -21")
            << QStringLiteral("iPhone disconnected or sleeping. Reconnect, unlock it, then try again.");
        QTest::newRow("password required")
            << QStringLiteral("A password is required")
            << QStringLiteral("Backup encryption is enabled. Confirm the password prompt on your iPhone, "
                              "then try again.");
        QTest::newRow("none") << QStringLiteral("idevicebackup2 exited with code 1: ") << QString();
    }
    void failureMessages()
    {
        QFETCH(QString, text);
        QFETCH(QString, message);
        QCOMPARE(failureMessage(text).value_or(QString()), message);
    }

    // A percent is published only when its whole part is larger than that of the last published
    // value. For example, 10.2 is published; 10.9 shares the whole part 10 and is dropped; 11.0
    // raises it to 11 and is published. Lines without "Finished" publish nothing. An out-of-range
    // value is skipped and does not block the later 50.
    void progressLinesAreThrottled_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QList<double>>("published");
        QTest::newRow("whole part must grow")
            << QStringList{QStringLiteral("10.2% Finished"), QStringLiteral("10.9% Finished"),
                           QStringLiteral("11.0% Finished")}
            << QList<double>{10.2, 11.0};
        QTest::newRow("bars") << QStringList{QStringLiteral("[=          ] 12.5% Finished"),
                                             QStringLiteral("[=          ] 12.9% Finished"),
                                             QStringLiteral("[==         ] 13% Finished")}
                              << QList<double>{12.5, 13};
        QTest::newRow("no finished word") << QStringList{QStringLiteral("45% done")} << QList<double>{};
        QTest::newRow("huge value ignored")
            << QStringList{QStringLiteral("99999999999999999999999% Finished"),
                           QStringLiteral("50% Finished")}
            << QList<double>{50};
    }
    void progressLinesAreThrottled()
    {
        QFETCH(QStringList, lines);
        QFETCH(QList<double>, published);
        // Each row builds a fresh service, so what one row last published cannot throttle the next
        // row.
        MobileDeviceService service(QStringLiteral("/nonexistent"));
        QCOMPARE(publishedPercentages(service, lines), published);
    }

    // Walks one service through mixed lines. Only the arrow bar and the sentence reach the live
    // log, and both keep their original spacing. A prompt line wrapped in tabs still sets
    // awaitingUserAction and the status text, and the next progress line clears both while setting
    // the new percent.
    void backupLineFeedsLogAndProgress()
    {
        MobileDeviceService service(QStringLiteral("/nonexistent"));
        service.handleBackupLine(QStringLiteral("[=========           ] 45% Finished"));
        service.handleBackupLine(QStringLiteral("[===>    ] 46% Finished"));
        service.handleBackupLine(QStringLiteral("   "));
        service.handleBackupLine(QStringLiteral("  Receiving files  "));
        QCOMPARE(service.liveLog().lines(), (QStringList{QStringLiteral("[===>    ] 46% Finished"),
                                                         QStringLiteral("  Receiving files  ")}));
        // 46 comes from the arrow bar, so a line can be logged and also counted as progress. QTRY
        // allows the update to arrive after handleBackupLine returns.
        QTRY_COMPARE(service.progress()->percent(), 46.0);

        service.handleBackupLine(QStringLiteral("\tPlease confirm on the device\t"));
        QTRY_VERIFY(service.progress()->awaitingUserAction());
        QCOMPARE(service.progress()->statusMessage(),
                 QStringLiteral("Confirm the backup prompt on your iPhone."));
        // Progress resuming after a prompt ends the wait: the flag goes back to false and the
        // status text is emptied.
        service.handleBackupLine(QStringLiteral("[==========          ] 50% Finished"));
        QTRY_VERIFY(!service.progress()->awaitingUserAction());
        QCOMPARE(service.progress()->statusMessage(), QString());
        QCOMPARE(service.progress()->percent(), 50.0);
    }
};

QUORLIN_TEST_GUILESS_MAIN(TestBackupOutput)
#include "tst_backupoutput.moc"
