#pragma once

#include "sample/addressbookbuilder.h"

namespace quorlin::bench {

// 5,000 people: the first 1,500 own the numbers +1 555 100 0001 to +1 555 100 1500, written as
// people type them; the rest have numbers and addresses of their own. Every tenth has a thumbnail.
// Deterministic.
[[nodiscard]] sample::AddressBookBuilder generateAddressBook();

} // namespace quorlin::bench
