// The folder primitives the log file and its folders are made with.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace tsy::platform {
namespace {

std::string Join(std::initializer_list<std::string> parts) {
  std::string path;
  for (const std::string& p : parts) path += (path.empty() ? "" : std::string(1, kPathSeparator)) + p;
  return path;
}

TEST(Folders, ParentIsTheTextBeforeTheLastSeparator) {
  EXPECT_EQ(ParentFolder(Join({"a", "b", "c.log"})), Join({"a", "b"}));
  EXPECT_EQ(ParentFolder(Join({"a", ""})), "a");
  EXPECT_EQ(ParentFolder("c.log"), "");
  EXPECT_EQ(ParentFolder(""), "");
}

TEST(Folders, CreatedWithTheirMissingParents) {
  tsy::test::TempDir dir;
  const std::string deep = Join({dir.str(), "one", "two", "three"});
  // Trailing separators name the same folder, as the log root is written.
  EXPECT_TRUE(CreateFolders(deep + kPathSeparator));
  EXPECT_TRUE(std::filesystem::is_directory(deep));
  EXPECT_TRUE(CreateFolders(deep));  // present already

  const std::string file = Join({dir.str(), "file"});
  tsy::test::WriteFile(file, "");
  EXPECT_FALSE(CreateFolders(file));
  EXPECT_FALSE(CreateFolders(Join({file, "below"})));
  EXPECT_FALSE(CreateFolders(""));
}

}  // namespace
}  // namespace tsy::platform
