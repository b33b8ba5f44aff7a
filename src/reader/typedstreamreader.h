#pragma once

#include "reader/archivedattributes.h"

#include <QByteArray>

#include <optional>

namespace quorlin {

// Reads an NSAttributedString archived as a typedstream ("streamtyped", little-endian): its
// NSString and its attribute runs. Absent when the bytes are not such an archive or are damaged
// anywhere the string or its runs are read; the reader is bounded in depth, steps and memory, and
// never reads outside the bytes.
[[nodiscard]] std::optional<ArchivedAttributedString>
readTypedStreamAttributedString(const QByteArray &bytes);

} // namespace quorlin
