// Host only: the trust rule for what stands in for objects only administrators can
// change on Windows (the service configuration, HKEY_LOCAL_MACHINE, the folder of
// the service's socket), in the manner of sshd's StrictModes. Each caller reads the
// facts of its object itself (stat of a path, fstat of what it opened).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace tsy::platform {

// True when `owner` is root or this process's effective user.
bool IsTrustedOwner(uid_t owner);

// True when the object `st` describes has a trusted owner and neither its group nor
// others may write it.
bool IsTrusted(const struct stat& st);

}  // namespace tsy::platform
