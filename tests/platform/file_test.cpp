// The folder primitives the log file and its folders are made with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "platform/file.h"
#include "platform/paths.h"
#include "support/plant.h"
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

using tsy::test::Plant;

// Anything but a file of its own under a log file's name is refused, whether the
// open appends or truncates, and whatever it leads to is left as it was.
TEST(SharedFile, APlantedObjectIsRefusedAndWhatItLeadsToIsLeftAlone) {
  for (Plant kind : {Plant::kFileLink, Plant::kHardLink, Plant::kFifo}) {
    for (bool truncate : {false, true}) {
      SCOPED_TRACE(std::string(tsy::test::PlantName(kind)) + (truncate ? ", truncating" : ", appending"));
      tsy::test::TempDir dir;
      const std::string victim = Join({dir.str(), "precious"});
      const std::string log = Join({dir.str(), "app.log"});
      tsy::test::WriteFile(victim, "precious bytes");
      if (!tsy::test::PlantAt(kind, victim, log)) {
        std::printf("no %s here: not tried\n", tsy::test::PlantName(kind));
        continue;
      }
      // A FIFO without a reader would hold an open that waits for one.
      auto opened = std::async(std::launch::async, [&] { return OpenSharedFile(log, truncate); });
      if (opened.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::ifstream reader(log);  // lets the stuck open through
        ADD_FAILURE() << "the open waited";
      }
      std::FILE* stream = opened.get();
      EXPECT_EQ(stream, nullptr);
      if (stream) {
        std::fputs("planted line", stream);
        std::fclose(stream);
      }
      EXPECT_EQ(tsy::test::ReadFile(victim), "precious bytes");
    }
  }
}

TEST(SharedFile, ATruncationIsOnlyOfTheFileNamedForIt) {
  tsy::test::TempDir dir;
  const std::string log = Join({dir.str(), "app.log"});
  tsy::test::WriteFile(log, "first");
  std::FILE* stream = OpenSharedFile(log, false);
  ASSERT_NE(stream, nullptr);
  FileIdentity first;
  ASSERT_TRUE(OpenFileIdentity(stream, first));
  std::fclose(stream);

  // Another file in its place is appended to; the file named is emptied.
  std::filesystem::rename(log, Join({dir.str(), "moved.log"}));
  tsy::test::WriteFile(log, "second");
  stream = OpenSharedFile(log, true, &first);
  ASSERT_NE(stream, nullptr);
  std::fputs("+", stream);
  std::fclose(stream);
  EXPECT_EQ(tsy::test::ReadFile(log), "second+");
  std::filesystem::remove(log);
  std::filesystem::rename(Join({dir.str(), "moved.log"}), log);
  stream = OpenSharedFile(log, true, &first);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_EQ(tsy::test::ReadFile(log), "");
}

TEST(FolderSteps, MadeOneByOneAndALinkOrAFileAtAnyStepFails) {
  const std::vector<std::string> steps = {"one", "two", "three"};
  tsy::test::TempDir made;
  EXPECT_TRUE(CreateFolderSteps(made.str(), steps, 0));
  EXPECT_TRUE(std::filesystem::is_directory(Join({made.str(), "one", "two", "three"})));
  EXPECT_TRUE(CreateFolderSteps(made.str(), steps, 0));  // present already
  EXPECT_FALSE(CreateFolderSteps(Join({made.str(), "missing"}), steps, 0));

  for (bool link : {true, false}) {
    for (std::size_t at = 0; at < steps.size(); ++at) {
      SCOPED_TRACE((link ? "a link at step " : "a file at step ") + std::to_string(at));
      tsy::test::TempDir dir;
      const std::string elsewhere = Join({dir.str(), "elsewhere"});
      std::filesystem::create_directory(elsewhere);
      std::string path = dir.str();
      for (std::size_t i = 0; i < at; ++i) {
        path = Join({path, steps[i]});
        std::filesystem::create_directory(path);
      }
      path = Join({path, steps[at]});
      if (!link) {
        tsy::test::WriteFile(path, "");
      } else if (!tsy::test::PlantAt(Plant::kFolderLink, elsewhere, path)) {
        std::printf("no %s here: not tried\n", tsy::test::PlantName(Plant::kFolderLink));
        continue;
      }
      EXPECT_FALSE(CreateFolderSteps(dir.str(), steps, 0));
      EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
  }
}

}  // namespace
}  // namespace tsy::platform
