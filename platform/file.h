// Small file primitives with the semantics the log file and the service checks need.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tsy::platform {

// True when the path names anything the system can read attributes of
// (GetFileAttributesA does not answer INVALID_FILE_ATTRIBUTES).
bool PathExists(const std::string& path);

// True when `path` itself is a symbolic link (Windows: any reparse point, junctions
// included); what it points to is not looked at.
bool IsLink(const std::string& path);

// Which file an open stream is: device and inode (Windows: volume serial number
// and file index).
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
};
inline bool operator==(const FileIdentity& a, const FileIdentity& b) {
  return a.volume == b.volume && a.index == b.index;
}

// Opens a file for binary append, shared for reading, writing, renaming and
// deleting, and not inherited by child processes. Made for folders every user may
// write: a link is not followed, the open never waits (a FIFO's reader), and only a
// regular file (Windows: a disk file, no reparse point) with one link is kept;
// anything else fails as a failed open does. `truncate` empties the checked file
// through its handle, and only when it is `*truncateOnly` if that is given (else it
// is appended to). Null with errno set on failure.
std::FILE* OpenSharedFile(const std::string& path, bool truncate, const FileIdentity* truncateOnly = nullptr);

// The identity of the file open behind `stream`, read from its handle.
bool OpenFileIdentity(std::FILE* stream, FileIdentity& identity);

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

// Makes `base` followed by each of `steps` (single names) a folder, creating those
// missing, and follows no link at a step: a step that is a link (Windows: a reparse
// point) or no folder fails it. `base` is taken as it resolves. Host: each step is
// made and opened relative to the descriptor of the one above, so a link planted
// between two steps is not followed either. When this call creates the last step,
// `newLastBits` are added to its permissions as AddPermissionBits does.
bool CreateFolderSteps(const std::string& base, const std::vector<std::string>& steps, unsigned newLastBits);

// Adds the permission bits `bits` (octal, as chmod takes them) to those of the
// existing `path`; nothing is removed. Windows keeps only the owner's write bit,
// as the read-only attribute. False when the bits cannot be read or set.
bool AddPermissionBits(const std::string& path, unsigned bits);

}  // namespace tsy::platform
