#pragma once

#include "support/displayformat.h"

#include <QString>

#include <optional>

namespace quorlin {

// What a backup is assumed to need when the phone does not say how much it holds.
inline constexpr qint64 assumedBackupBytes = 5'000'000'000;

// The warning shown before a backup when the backups folder may be too small, or empty text when
// there is room. Debian's backup tool cannot leave anything out, so the whole phone lands on disk
// before it is trimmed to the Messages data: the need is what the phone holds. When the free
// space cannot be read there is nothing to warn about.
[[nodiscard]] QString spaceWarning(std::optional<qint64> freeBytes, std::optional<qint64> phoneUsedBytes,
                                   const DisplayFormat &format = DisplayFormat());

} // namespace quorlin
