/*
 * Builds the low-space warning shown before a backup, or empty text when the free space is unknown
 * or is enough.
 */
#include "app/spacewarning.h"

namespace quorlin {

QString spaceWarning(std::optional<qint64> freeBytes, std::optional<qint64> phoneUsedBytes,
                     const DisplayFormat &format)
{
    if (!freeBytes)
        return {};
    // Without the phone's figure, assumedBackupBytes is the need. With 3'000'000'000 free, the
    // second message results; with exactly 5'000'000'000 free, there is no warning.
    const qint64 needed = phoneUsedBytes.value_or(assumedBackupBytes);
    if (*freeBytes >= needed)
        return {};
    if (phoneUsedBytes)
        return QStringLiteral("Only %1 is free for backups, and this iPhone holds %2. The backup may not fit; "
                              "you can still start it.")
            .arg(format.byteCount(*freeBytes), format.byteCount(needed));
    return QStringLiteral("Only %1 is free for backups, and a backup usually needs %2 or more. It may not fit; "
                          "you can still start it.")
        .arg(format.byteCount(*freeBytes), format.byteCount(needed));
}

} // namespace quorlin
