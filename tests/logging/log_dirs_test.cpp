/*
 * Runs PrepareLogDirectories under the process's own common data path and looks at what is on disk
 * afterwards. The first preparation uses the default creator and is then repeated over the folders
 * it left. The last one passes in a creator that always reports failure, to reach the fallback.
 */
#include "logging/log_dirs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using tsy::logging::PrepareLogDirectories;

namespace {

bool FailingCreator(const std::string&, int) { return false; }

TEST(LogDirs, SuffixBeginsAndEndsWithTheSeparator) {
  const std::string& s = tsy::logging::kLogDirSuffix;
  const char sep = tsy::platform::kPathSeparator;
  EXPECT_EQ(s, std::string(1, sep) + "Vorlane" + sep + "TESSALY" + sep + "log" + sep);
}

TEST(LogDirs, CreatesRootAndBothSubFolders) {
  // Filled beforehand to show that the call replaces the string and does not append to it.
  std::string root = "previous content";
  ASSERT_TRUE(PrepareLogDirectories(root));
  EXPECT_EQ(root, tsy::logging::GetCommonAppDataPath() + tsy::logging::kLogDirSuffix);
  EXPECT_TRUE(fs::is_directory(root + "admin"));
  EXPECT_TRUE(fs::is_directory(root + "usr"));
  // Everything present: a second preparation changes nothing and succeeds.
  EXPECT_TRUE(PrepareLogDirectories(root));
}

TEST(LogDirs, AFailedListedCreationFallsBackToAPlainFolder) {
  std::string root;
  ASSERT_TRUE(PrepareLogDirectories(root, FailingCreator));
  EXPECT_TRUE(fs::is_directory(root + "admin"));
  EXPECT_TRUE(fs::is_directory(root + "usr"));
}

}  // namespace
