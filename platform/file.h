// Small file primitives with the semantics the log file and the service checks need.
#pragma once

#include <cstdio>
#include <string>

namespace tsy::platform {

// True when the path names anything the system can read attributes of
// (GetFileAttributesA does not answer INVALID_FILE_ATTRIBUTES).
bool PathExists(const std::string& path);

// Opens a file for binary append (or truncation) so that other processes may read,
// write, rename and delete it meanwhile, and so that child processes do not inherit
// it. Null with errno set on failure.
std::FILE* OpenSharedFile(const std::string& path, bool truncate);

void SleepMs(unsigned ms);

}  // namespace tsy::platform
