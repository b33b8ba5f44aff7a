#pragma once

#include "model/backupinfo.h"
#include "reader/chatsummary.h"
#include "support/displayformat.h"

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>

namespace quorlin {

// The short texts the main window shows for a backup or a conversation. Pure functions, so that
// the views only lay them out.

// Up to two initials of the title's first two words, upper-cased; "?" when there are none.
[[nodiscard]] QString avatarInitials(const QString &title);

// A conversation's date span in the medium date style: nothing without dates, one date when both
// ends fall on the same displayed day, else "first – last".
[[nodiscard]] QString dateRangeText(const std::optional<QDateTime> &first,
                                    const std::optional<QDateTime> &last,
                                    const DisplayFormat &format = DisplayFormat());

// A count with the locale's grouping separators ("1,234" in en_US).
[[nodiscard]] QString countText(qint64 count, const QLocale &locale = QLocale());

// Whether a conversation shows the group avatar: a named room, or more than one participant.
[[nodiscard]] bool isGroupConversation(const ChatSummary &summary);

// The snapshot row's first line: the backup date in the medium date and short time styles.
[[nodiscard]] QString snapshotTitleText(const BackupInfo &backup,
                                        const DisplayFormat &format = DisplayFormat());

// The snapshot row's second line: how long ago it was made, " · ", and its size in MB or GB.
[[nodiscard]] QString snapshotDetailText(const BackupInfo &backup, const QDateTime &now,
                                         const DisplayFormat &format = DisplayFormat());

// The finished-backup screen: "<device> · <size>" and the snapshot's date and time.
[[nodiscard]] QString completedDetailText(const BackupInfo &backup, const DisplayFormat &format = DisplayFormat());
[[nodiscard]] QString completedDateText(const BackupInfo &backup, const DisplayFormat &format = DisplayFormat());

// The delete confirmation's message for a backup.
[[nodiscard]] QString deleteConfirmationText(const BackupInfo &backup,
                                             const DisplayFormat &format = DisplayFormat());

} // namespace quorlin
