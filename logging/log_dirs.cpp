// The portable steps of the log folders' preparation.
#include "logging/log_dirs.h"

#include <exception>

#include "platform/file.h"
#include "platform/paths.h"

namespace tsy::logging {

namespace {

std::string Sep(const char* text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\\') c = platform::kPathSeparator;
  return s;
}

// A failed access-listed creation falls back to a plain one, which takes what the
// log root passes on; only that one's failure is an error.
bool PrepareSubFolder(const std::string& path, int userFolder, DirectoryCreator create) {
  return create(path, userFolder) || platform::CreateFolders(path);
}

}  // namespace

const std::string kLogDirSuffix = Sep("\\Vorlane\\TESSALY\\log\\");

std::string GetCommonAppDataPath() { return platform::CommonAppDataFolder(); }

bool PrepareLogDirectories(std::string& logRoot, DirectoryCreator create) {
  logRoot = GetCommonAppDataPath() + kLogDirSuffix;
  // Every step takes the narrow path as it is, through the same calls that later
  // open the log file: no conversion can make the path tested differ from the one
  // created.
  try {
    if (!platform::PathExists(logRoot)) {
      if (!platform::CreateFolders(logRoot)) return false;
      if (platform::PathExists(logRoot) && !platform::AddPermissionBits(logRoot, 0704)) return false;
    }
    if (!platform::PathExists(logRoot)) return false;
    return PrepareSubFolder(logRoot + "admin", 0, create) && PrepareSubFolder(logRoot + "usr", 1, create);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tsy::logging
