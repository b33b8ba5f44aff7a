#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace quorlin {

// The arguments that make ideviceinfo print a phone's storage figures ("Key: value" lines).
[[nodiscard]] QStringList diskUsageQuery(const QString &udid);

// Bytes in use on the phone: "TotalDataCapacity" minus "TotalDataAvailable" of the disk-usage
// domain. Nothing when either figure is missing or not a plausible byte count.
[[nodiscard]] std::optional<qint64> phoneUsedBytes(const QString &diskUsageOutput);

} // namespace quorlin
