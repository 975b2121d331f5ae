// Windows: the CRT has no per-stream switch (only _nolock calls), so the stream
// keeps its lock.
#include "logging/log_stream.h"

namespace tsy::logging {

void LeaveStreamLockingToOwner(std::FILE*) noexcept {}

}  // namespace tsy::logging
