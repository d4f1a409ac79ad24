#pragma once
// Root, and the root of a user namespace over its own files, reads a file whatever
// its permission bits say. A test of a file that cannot be read therefore reads it in
// a child process that has given up that power: a forked child, or a program started
// with dropFileAccessOverride() as its QProcess child modifier. The user stays who
// it is, so the file must deny its owner too (write-only, mode 0200, say).
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

namespace Unprivileged {

// Drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH from the calling process, and from its
// bounding set, so that a program it then executes as root does not get them back.
// Only system calls: safe between fork and exec. False when one of them stays.
inline bool dropFileAccessOverride() noexcept
{
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
        if (::prctl(PR_CAPBSET_READ, capability) != 1)
            continue;
        // Needs CAP_SETPCAP. A user other than root may keep a full bounding set: its
        // exec gives it no capability from there.
        if (::prctl(PR_CAPBSET_DROP, capability) != 0 && (errno != EPERM || ::geteuid() == 0))
            return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct sets[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, sets) != 0)
        return false;
    constexpr __u32 kFileAccess = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
    static_assert(CAP_DAC_OVERRIDE < 32 && CAP_DAC_READ_SEARCH < 32, "both live in the first word of each set");
    sets[0].effective &= ~kFileAccess;
    sets[0].permitted &= ~kFileAccess;
    sets[0].inheritable &= ~kFileAccess;
    return ::syscall(SYS_capset, &header, sets) == 0;
}

} // namespace Unprivileged
