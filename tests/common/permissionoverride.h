#pragma once

// Tests run as the superuser here, who may write into any folder. Dropping the permission override
// from the effective capabilities before any thread starts holds the whole process, the thread
// pool included, to folder permissions, so a read-only folder refuses writes as it does for users.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorlin::testing {

// Call first in main(), before any thread exists: threads inherit the capabilities of their creator.
inline void dropPermissionOverride()
{
    __user_cap_header_struct header{};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    header.pid = 0;
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return;
    data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    syscall(SYS_capset, &header, data);
}

} // namespace quorlin::testing
