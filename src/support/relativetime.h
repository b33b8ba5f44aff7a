#pragma once

#include <QDateTime>
#include <QString>

namespace quorlin {

// How long ago (or how far ahead) `instant` is from `now`, in whole units spelt out:
// "just now" within a minute either way, then "5 minutes ago", "1 hour ago", "3 days ago",
// "2 weeks ago", "4 months ago", "1 year ago", and "in 2 hours" for the future. Qt 6.4 has no
// relative-date formatter; the texts are English like every other text of the program.
[[nodiscard]] QString relativeTimeText(const QDateTime &instant, const QDateTime &now);

} // namespace quorlin
