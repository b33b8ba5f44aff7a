#include "support/nondumpable.h"

#include <sys/prctl.h>

namespace quorlin {

void keepSecretsOutOfDumps()
{
    // Cheap enough to repeat; a failure (it cannot fail for value 0) would leave things as they were.
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0)
        (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace quorlin
