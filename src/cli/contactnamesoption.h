#pragma once

#include "reader/contactnaming.h"

namespace quorlin::cli {

// Whether the commands name handles from the snapshot's address book: on, unless the program was
// started with --numbers. Set once by main before any command runs.
[[nodiscard]] ContactNames contactNames();
void setContactNames(ContactNames names);

} // namespace quorlin::cli
