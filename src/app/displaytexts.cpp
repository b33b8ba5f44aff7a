/*
 * Builds the strings the main window shows for backups and conversations, each from its arguments
 * alone; date, time and size wording comes from DisplayFormat and relative ages from
 * relativeTimeText.
 */
#include "app/displaytexts.h"

#include "support/relativetime.h"

namespace quorlin {

namespace {

// The first code point of a word, keeping surrogate pairs (emoji, rare scripts) whole.
QString firstCharacter(QStringView word)
{
    // A high surrogate without a low one after it falls through and yields that single unit.
    if (word.size() >= 2 && word.at(0).isHighSurrogate() && word.at(1).isLowSurrogate())
        return word.first(2).toString();
    return word.first(1).toString();
}

} // namespace

QString avatarInitials(const QString &title)
{
    QString initials;
    int taken = 0;
    // Only plain spaces separate words and empty parts are skipped, so "  red  blue green" gives
    // "RB"; tabs do not split words.
    for (const QStringView word : QStringView(title).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        initials += firstCharacter(word);
        if (++taken == 2)
            break;
    }
    initials = initials.toUpper();
    return initials.isEmpty() ? QStringLiteral("?") : initials;
}

QString dateRangeText(const std::optional<QDateTime> &first, const std::optional<QDateTime> &last,
                      const DisplayFormat &format)
{
    if (!first && !last)
        return QString();
    // With one end unknown, the known end is shown alone.
    if (!first || !last)
        return format.mediumDate(first ? *first : *last);
    const QString from = format.mediumDate(*first);
    const QString to = format.mediumDate(*last);
    // Equal formatted strings, not equal instants, collapse the range; otherwise the two dates are
    // joined by an en dash with spaces.
    return from == to ? from : from + QStringLiteral(" \u2013 ") + to;
}

QString countText(qint64 count, const QLocale &locale)
{
    const QString text = locale.toString(count);
    // If the locale yields nothing, plain digits without grouping are returned.
    return text.isEmpty() ? QString::number(count) : text;
}

bool isGroupConversation(const ChatSummary &summary)
{
    // An empty room name does not count, so the participant count decides: two or more make a
    // group.
    return (summary.roomName && !summary.roomName->isEmpty()) || summary.participants.size() > 1;
}

QString snapshotTitleText(const BackupInfo &backup, const DisplayFormat &format)
{
    return format.mediumDateShortTime(backup.backupDate);
}

QString snapshotDetailText(const BackupInfo &backup, const QDateTime &now, const DisplayFormat &format)
{
    // The caller passes now, so every row built at one moment measures its age from the same
    // instant.
    return relativeTimeText(backup.backupDate, now) + QStringLiteral(" \u00b7 ") +
           format.megaOrGigabytes(backup.sizeBytes);
}

QString completedDetailText(const BackupInfo &backup, const DisplayFormat &format)
{
    return backup.deviceName + QStringLiteral(" \u00b7 ") + format.megaOrGigabytes(backup.sizeBytes);
}

QString completedDateText(const BackupInfo &backup, const DisplayFormat &format)
{
    return format.mediumDate(backup.backupDate) + QLatin1Char(' ') + format.shortTime(backup.backupDate);
}

QString deleteConfirmationText(const BackupInfo &backup, const DisplayFormat &format)
{
    return format.mediumDateShortTime(backup.backupDate) +
           QStringLiteral("\nThis snapshot will be permanently removed.");
}

} // namespace quorlin
