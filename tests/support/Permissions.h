#pragma once
// File permissions that bind the test even when it runs as root (as CI does): for its
// lifetime a TPermissionsBind drops from the process's effective capabilities the ones that
// override permission checks, and gives them back at the end.

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace ornel::test {

class TPermissionsBind {
public:
    TPermissionsBind() {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &=
            ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH | 1u << CAP_FOWNER);
        changed_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~TPermissionsBind() {
        if (changed_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    TPermissionsBind(const TPermissionsBind&) = delete;
    TPermissionsBind& operator=(const TPermissionsBind&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool changed_ = false;
};

} // namespace ornel::test
