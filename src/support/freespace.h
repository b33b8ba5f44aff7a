#pragma once

#include <QString>

#include <optional>

namespace quorlin {

// Bytes a normal user may still write on the file system that holds `folder`. A folder that does
// not exist yet is measured where it will be created: at its nearest existing parent.
[[nodiscard]] std::optional<qint64> availableBytes(const QString &folder);

} // namespace quorlin
