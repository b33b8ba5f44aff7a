#pragma once

namespace quorlin {

// Marks the process non-dumpable (PR_SET_DUMPABLE 0): no core dump, and no other process of the
// same user may attach to it or read its memory through /proc. Called before a password is turned
// into keys and whenever keys are kept. It stays so for the rest of the run: passwords and keys
// pass through copies (texts, arguments) that are not all wiped, so memory is never again known to
// be free of them.
void keepSecretsOutOfDumps();

} // namespace quorlin
