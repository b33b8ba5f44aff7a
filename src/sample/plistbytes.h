#pragma once

#include <QByteArray>

#include <plist/plist.h>

namespace quorlin::sample {

// The binary property list of `root`, which it frees.
[[nodiscard]] QByteArray binaryPlist(plist_t root);

} // namespace quorlin::sample
