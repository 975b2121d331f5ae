// The log root under the common application-data folder and its "admin" and "usr"
// sub-folders, each given an explicit access list when this code creates it.
#pragma once

#include <string>

namespace tsy::logging {

// "\Vorlane\TESSALY\log\" with the platform's separator; begins and ends with it.
extern const std::string kLogDirSuffix;

// The common application-data folder; empty when it cannot be read.
std::string GetCommonAppDataPath();

// Creates the last element of `path` (its parent must exist) with the user list
// when `userFolder` is nonzero, the administrator list otherwise. True when the
// path was present already or has been created. Host: mkdir, then mode 1777
// ("usr") or 0700 ("admin").
bool CreateDirectoryWithDacl(const std::string& path, int userFolder);

using DirectoryCreator = bool (*)(const std::string& path, int userFolder);

// Writes the log root into `logRoot` (whatever the result), creates what is
// missing, and returns true when the log root exists, both sub-folder steps ended
// without an error, and no step below the common folder (the root's three, "admin",
// "usr") is a link or reparse point; none is followed. `create` is the
// access-listed creation; tests replace it.
bool PrepareLogDirectories(std::string& logRoot, DirectoryCreator create = CreateDirectoryWithDacl);

// Whether an elevated process may write into this "admin" folder: it is a folder
// owned by an administrator or LocalSystem (host: root) that grants no one else a
// write right (host: no group or other write bit).
bool IsTrustedAdminFolder(const std::string& path);

}  // namespace tsy::logging
