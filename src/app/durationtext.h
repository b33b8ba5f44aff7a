#pragma once

#include <QString>

namespace quorlin {

// A duration in abbreviated minutes and seconds, at most two units and zero units left out:
// "4m 5s", "2m", "45s", "0s"; an hour reads "60m". Negative durations count as 0.
[[nodiscard]] QString abbreviatedDuration(qint64 seconds);

// A player's position or length: whole minutes and two-digit seconds, "0:00", "4:05", "75:00".
// Negative times count as 0; parts of a second are dropped.
[[nodiscard]] QString playbackTime(qint64 milliseconds);

} // namespace quorlin
