// The portable steps of the log folders' preparation.
#include "logging/log_dirs.h"

#include <filesystem>

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace tsy::logging {

namespace {

std::string Sep(const char* text) {
  std::string s(text);
  for (char& c : s)
    if (c == '\\') c = platform::kPathSeparator;
  return s;
}

// A folder or a file both count; a type that cannot be read counts as absent.
bool IsPresent(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::status(fs::path(path), ec));
}

// A failed access-listed creation falls back to a plain one, which takes what the
// log root passes on; only that one's failure is an error.
void PrepareSubFolder(const std::string& path, int userFolder, DirectoryCreator create) {
  if (!create(path, userFolder)) fs::create_directories(fs::path(path));
}

}  // namespace

const std::string kLogDirSuffix = Sep("\\Vorlane\\TESSALY\\log\\");

std::string GetCommonAppDataPath() { return platform::CommonAppDataFolder(); }

bool PrepareLogDirectories(std::string& logRoot, DirectoryCreator create) {
  logRoot = GetCommonAppDataPath() + kLogDirSuffix;
  try {
    if (!IsPresent(logRoot)) {
      fs::create_directories(fs::path(logRoot));
      if (IsPresent(logRoot))
        fs::permissions(fs::path(logRoot), fs::perms::owner_all | fs::perms::others_read, fs::perm_options::add);
    }
    if (!IsPresent(logRoot)) return false;
    PrepareSubFolder(logRoot + "admin", 0, create);
    PrepareSubFolder(logRoot + "usr", 1, create);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tsy::logging
