// The C library's own lock on the log file's stream.
#pragma once

#include <cstdio>

namespace tsy::logging {

// The sink uses its stream only under its own lock, so the C library's lock on it
// would only double that at every line: dropped where the library allows it
// (glibc); elsewhere the stream keeps it.
void LeaveStreamLockingToOwner(std::FILE* stream) noexcept;

}  // namespace tsy::logging
