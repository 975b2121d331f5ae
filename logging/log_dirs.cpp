// The portable steps of the log folders' preparation.
#include "logging/log_dirs.h"

#include <exception>
#include <vector>

#include "platform/file.h"
#include "platform/paths.h"

namespace tsy::logging {

namespace {

std::string WithPlatformSeparators(const char* text) {
  std::string path(text);
  for (char& c : path)
    if (c == '\\') c = platform::kPathSeparator;
  return path;
}

// The log root's steps below the common application-data folder, which users may
// write: any of them could be a link planted to send the folders elsewhere.
const std::vector<std::string> kRootSteps = {"Vorlane", "TESSALY", "log"};
const char* const kSubFolders[] = {"admin", "usr"};

// A failed access-listed creation falls back to a plain one, which takes what the
// log root passes on; only that one's failure is an error. A link is never taken
// for the folder.
bool PrepareSubFolder(const std::string& path, int userFolder, DirectoryCreator create) {
  if (platform::IsLink(path)) return false;
  return create(path, userFolder) || platform::CreateFolders(path);
}

// The walk again once the sub-folders are made: a step swapped for a link
// meanwhile fails the preparation.
bool NoLinkAlong(const std::string& base, const std::string& logRoot) {
  if (!platform::CreateFolderSteps(base, kRootSteps, 0)) return false;
  for (const char* sub : kSubFolders)
    if (platform::IsLink(logRoot + sub)) return false;
  return true;
}

}  // namespace

const std::string kLogDirSuffix = WithPlatformSeparators("\\Vorlane\\TESSALY\\log\\");

std::string GetCommonAppDataPath() { return platform::CommonAppDataFolder(); }

bool PrepareLogDirectories(std::string& logRoot, DirectoryCreator create) {
  const std::string base = GetCommonAppDataPath();
  logRoot = base + kLogDirSuffix;
  // Every step takes the narrow path as it is, through the same calls that later
  // open the log file: no conversion can make the path tested differ from the one
  // created.
  try {
    // The common folder itself is the system's, links and all; only a missing
    // one is made, as it always was.
    if (!platform::PathExists(base)) (void)platform::CreateFolders(base);
    if (!platform::CreateFolderSteps(base, kRootSteps, 0704)) return false;
    for (int userFolder = 0; userFolder < 2; ++userFolder)
      if (!PrepareSubFolder(logRoot + kSubFolders[userFolder], userFolder, create)) return false;
    return NoLinkAlong(base, logRoot);
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace tsy::logging
