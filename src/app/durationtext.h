#pragma once

#include <QString>

namespace quorlin {

// A duration in abbreviated minutes and seconds, at most two units and zero units left out:
// "4m 5s", "2m", "45s", "0s"; an hour reads "60m". Negative durations count as 0.
[[nodiscard]] QString abbreviatedDuration(qint64 seconds);

} // namespace quorlin
