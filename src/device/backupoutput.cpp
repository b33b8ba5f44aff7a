/*
 * Reads the backup tool's free-text output. Helpers trim a line, decide whether it belongs in the
 * live log, turn prompt phrases into instructions for the user, decide whether a failed attempt is
 * retried, explain a failed run, and pull a percentage out of a "% Finished" line. Each phrase
 * function lowercases its input and tests fixed lowercase phrases in order, returning at the first
 * match, so the order of the tests decides which message wins.
 */
#include "device/backupoutput.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>
#include <initializer_list>

namespace quorlin {

namespace {

// True as soon as one phrase is a substring. The test itself is case-sensitive, so callers pass
// lowercased text.
bool containsAny(const QString &text, std::initializer_list<QLatin1StringView> phrases)
{
    for (QLatin1StringView phrase : phrases)
        if (text.contains(phrase))
            return true;
    return false;
}

} // namespace

QString trimmedOfSpacesAndTabs(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    // Only space and tab count as blank, unlike QString::trimmed. For example, "\t 50% Finished
    // \r" becomes "50% Finished \r", because the trailing '\r' stops the backward scan.
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (start < end && blank(line[start]))
        ++start;
    while (end > start && blank(line[end - 1]))
        --end;
    // When every character is blank, start reaches end and the result is empty.
    return line.sliced(start, end - start);
}

bool isLogWorthy(const QString &line)
{
    const QString t = line.trimmed();
    if (t.isEmpty())
        return false;
    // A line that starts with '[' and has '%' but no ']' skips this block and falls through to the
    // "Finished" test.
    if (t.startsWith(QLatin1Char('[')) && t.contains(QLatin1Char('%'))) {
        const qsizetype close = t.indexOf(QLatin1Char(']'));
        if (close >= 0) {
            // Takes the characters between '[' and the first ']'. For "[====    ] 40% Finished"
            // that is only '=' and spaces, so the line is a progress bar. For "[]" close is 1, the
            // slice is empty, and the line is dropped too.
            const QStringView inside = QStringView(t).sliced(1, close - 1);
            bool onlyBar = true;
            for (QChar c : inside)
                if (c != QLatin1Char('=') && c != QLatin1Char(' '))
                    onlyBar = false;
            if (onlyBar)
                return false;
            // Anything else between the brackets is a message worth keeping, even when the line
            // ends in a percentage and "Finished".
            return true;
        }
    }
    // A bare "40% Finished" is dropped, while "Backup Finished" without a '%' is kept.
    if (t.endsWith(QLatin1StringView("Finished")))
        return !t.contains(QLatin1Char('%'));
    return true;
}

std::optional<QString> promptMessage(const QString &text)
{
    const QString t = text.toLower();
    if (t.contains(QLatin1StringView("please confirm on the device")))
        return QStringLiteral("Confirm the backup prompt on your iPhone.");
    if (t.contains(QLatin1StringView("please enter")) && t.contains(QLatin1StringView("password")))
        return QStringLiteral("Enter the backup password on your iPhone.");
    if (t.contains(QLatin1StringView("backup will be encrypted")))
        return QStringLiteral("Backup is encrypted — keep your iPhone unlocked.");
    if (t.contains(QLatin1StringView("waiting for passcode")))
        return QStringLiteral("Enter your passcode on the iPhone to start the backup.");
    // These lock phrases come after the prompts above, so a line asking for the password gets the
    // password instruction even when it also says the phone is protected.
    if (containsAny(t, {QLatin1StringView("passwordprotected"), QLatin1StringView("password-protected"),
                        QLatin1StringView("password protected"), QLatin1StringView("passcode protected"),
                        QLatin1StringView("passcode-protected"), QLatin1StringView("passcode required")}))
        return QStringLiteral("Unlock your iPhone — enter your passcode on the device.");
    if (containsAny(t, {QLatin1StringView("device is locked"), QLatin1StringView("device locked"),
                        QLatin1StringView("please unlock")}))
        return QStringLiteral("Unlock your iPhone to continue the backup.");
    if (t.contains(QLatin1StringView("error code 209")))
        return QStringLiteral("Unlock your iPhone — enter your passcode on the device.");
    // Trust is tested last, so a line that mentions both a lock and trust gets the unlock
    // instruction.
    if (t.contains(QLatin1StringView("trust this computer")) ||
        (t.contains(QLatin1StringView("trust")) && t.contains(QLatin1StringView("not paired"))))
        return QStringLiteral("Tap Trust on your iPhone, then enter your passcode.");
    return std::nullopt;
}

bool needsUnlockRetry(const QString &wholeLog, int attempt)
{
    // Failed attempts numbered 0 to 4 may retry. Attempt 5 never does, whatever the log says.
    if (attempt > 4)
        return false;
    const QString t = wholeLog.toLower();
    // Scans the whole log of the attempt, not one line. The list is narrower than promptMessage's:
    // "device is locked" and "passcode required" alone never cause a retry.
    return containsAny(t, {QLatin1StringView("waiting for passcode"), QLatin1StringView("passwordprotected"),
                           QLatin1StringView("password-protected"), QLatin1StringView("password protected"),
                           QLatin1StringView("passcode protected")}) ||
           t.contains(QLatin1StringView("error code 209"));
}

std::optional<QString> failureMessage(const QString &text)
{
    const QString t = text.toLower();
    if (t.contains(QLatin1StringView("waiting for passcode")))
        return QStringLiteral("Your iPhone wasn't unlocked in time. Unlock it now and tap Try Again.");
    // The passcode tests come before the broad "password" plus "required" test below. A log with
    // "password protected" and "required" therefore gets the locked message, not the encryption
    // one.
    if (containsAny(t, {QLatin1StringView("passwordprotected"), QLatin1StringView("passcode protected"),
                        QLatin1StringView("password-protected")}))
        return QStringLiteral("Your iPhone is passcode-locked. Unlock it on the device, then try again.");
    // The backup service refuses to start on a locked phone; the retries have run out by now.
    if (t.contains(QLatin1StringView("error code 209")))
        return QStringLiteral("Your iPhone is passcode-locked. Unlock it on the device, then try again.");
    if (containsAny(t,
                    {QLatin1StringView("device is locked"), QLatin1StringView("device is currently locked")}))
        return QStringLiteral("Your iPhone is locked. Unlock it and try again.");
    if (containsAny(t, {QLatin1StringView("user denied"), QLatin1StringView("usercancelled")}))
        return QStringLiteral("Backup was declined on the iPhone. Tap Trust on your iPhone and try again.");
    if (t.contains(QLatin1StringView("trust")) && t.contains(QLatin1StringView("not paired")))
        return QStringLiteral("Tap Trust on your iPhone and enter your passcode, then try again.");
    if (t.contains(QLatin1StringView("could not connect to lockdownd")))
        return QStringLiteral("iPhone disconnected or sleeping. Reconnect, unlock it, then try again.");
    // The broadest test comes last: any text holding both "password" and "required" lands here.
    if (t.contains(QLatin1StringView("encryption password")) ||
        (t.contains(QLatin1StringView("password")) && t.contains(QLatin1StringView("required"))))
        return QStringLiteral(
            "Backup encryption is enabled. Confirm the password prompt on your iPhone, then try again.");
    return std::nullopt;
}

std::optional<double> parsePercentage(const QString &trimmedLine)
{
    // Cheap substring check first, so ordinary lines never reach the regular expression.
    if (!trimmedLine.contains(QLatin1StringView("% Finished")))
        return std::nullopt;
    // Built once and shared by every call. It finds the first number, with an optional fraction,
    // that is directly followed by '%'.
    static const QRegularExpression pattern(QStringLiteral("(\\d+(?:\\.\\d+)?)%"));
    const QRegularExpressionMatch match = pattern.match(trimmedLine);
    if (!match.hasMatch())
        return std::nullopt;
    // captured(0) is the whole match including '%', and chopped(1) removes it. For example, "[===]
    // 42.5% Finished" gives "42.5%", then "42.5", then 42.5.
    const QString number = match.captured(0).chopped(1);
    bool ok = false;
    // The C locale always reads '.' as the decimal point, whatever the user's locale.
    const double value = QLocale::c().toDouble(number, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

} // namespace quorlin
