// Host (glibc): a stream can be told that its caller does the locking.
#include "logging/log_stream.h"

#include <stdio_ext.h>

namespace tsy::logging {

void LeaveStreamLockingToOwner(std::FILE* stream) noexcept { (void)::__fsetlocking(stream, FSETLOCKING_BYCALLER); }

}  // namespace tsy::logging
