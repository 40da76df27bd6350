#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

// The calling thread as an ordinary user sees files: the capabilities that
// read, write or search past a file's permissions (CAP_DAC_OVERRIDE,
// CAP_DAC_READ_SEARCH, CAP_FOWNER) leave its effective set while the guard
// lives, and come back from the permitted set after. The tests run as root
// on some machines, where a folder without read permission would read all
// the same. Capabilities belong to a thread: whatever the code under test
// does on another thread still has them.
class WithoutPermissionBypass
{
public:
    WithoutPermissionBypass()
    {
        header.version = _LINUX_CAPABILITY_VERSION_3;
        header.pid = 0;   // the calling thread
        if (::syscall (SYS_capget, &header, saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = { saved[0], saved[1] };
        constexpr unsigned bypass = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);
        lowered[0].effective &= ~bypass;
        dropped = ::syscall (SYS_capset, &header, lowered) == 0;
    }

    ~WithoutPermissionBypass()
    {
        if (dropped)
            ::syscall (SYS_capset, &header, saved);
    }

    WithoutPermissionBypass (const WithoutPermissionBypass&) = delete;
    WithoutPermissionBypass& operator= (const WithoutPermissionBypass&) = delete;

    // False when the capabilities could not be read or lowered: a test of a
    // permission then skips, saying so.
    bool active() const { return dropped || ::geteuid() != 0; }

private:
    __user_cap_header_struct header {};
    __user_cap_data_struct saved[2] {};
    bool dropped = false;
};
