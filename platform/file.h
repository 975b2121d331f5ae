// Small file primitives with the semantics the log file and the service checks need.
#pragma once

#include <cstdint>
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

// The length of the file open behind `stream`, read from its handle: the name it
// was opened under is not looked up again. False when it cannot be read.
bool OpenFileSize(std::FILE* stream, uint64_t& size);

// The folder part of `path`, before its last separator; empty when it holds none.
// Windows: a byte of a double-byte character is never taken for a separator.
std::string ParentFolder(const std::string& path);

// Creates the folder `path` and every missing folder above it, through the same
// narrow-path calls as PathExists and OpenSharedFile (on Windows the ANSI code
// page's). True when `path` is a folder afterwards, also when it was one before.
bool CreateFolders(const std::string& path);

// Adds the permission bits `bits` (octal, as chmod takes them) to those of the
// existing `path`; nothing is removed. Windows keeps only the owner's write bit,
// as the read-only attribute. False when the bits cannot be read or set.
bool AddPermissionBits(const std::string& path, unsigned bits);

void SleepMs(unsigned ms);

}  // namespace tsy::platform
