// The host stand-ins of the log folders: mode bits in place of access lists.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "logging/log_dirs.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using tsy::logging::IsTrustedAdminFolder;
using tsy::logging::PrepareLogDirectories;
using tsy::test::ScopedEnv;
using tsy::test::TempDir;

namespace {

// Follows links and keeps the set-id and sticky bits along with the permissions. If stat fails,
// the test records a failure but goes on, and the zeroed struct makes the result 0.
mode_t Mode(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

class HostLogDirs : public ::testing::Test {
 protected:
  // Must stay declared before the two members below, whose initialisers call dir.str(): members
  // are built in declaration order.
  TempDir dir;
  ScopedEnv programData{"TESSALY_PROGRAMDATA", dir.str()};
  std::string root = dir.str() + "/Vorlane/TESSALY/log/";
};

TEST_F(HostLogDirs, NewFoldersGetTheirModes) {
  ::umask(022);
  std::string out;
  ASSERT_TRUE(PrepareLogDirectories(out));
  EXPECT_EQ(out, root);
  // The mask looks at the owner's bits and others' read only, so a mode of 0755 passes: 0755 &
  // 0704 is 0704.
  EXPECT_EQ(Mode(root) & 0704, 0704u);
  EXPECT_EQ(Mode(root + "admin"), 0700u);
  // A plain mkdir under the umask of 022 would leave 01755, so this holds only if the umask does
  // not cut the mode.
  EXPECT_EQ(Mode(root + "usr"), 01777u);
}

TEST_F(HostLogDirs, PresentFoldersAndFilesAreLeftAsTheyAre) {
  fs::create_directories(root + "admin");
  ::chmod(root.c_str(), 0750);
  ::chmod((root + "admin").c_str(), 0755);
  // A regular file holds the name of a sub-folder; the preparation must still succeed and leave it
  // in place.
  tsy::test::WriteFile(root + "usr", "a file");
  std::string out;
  ASSERT_TRUE(PrepareLogDirectories(out));
  EXPECT_EQ(Mode(root), 0750u);
  EXPECT_EQ(Mode(root + "admin"), 0755u);
  EXPECT_TRUE(fs::is_regular_file(root + "usr"));
}

TEST_F(HostLogDirs, ARootThatCannotBeCreatedFailsButIsStillWritten) {
  tsy::test::WriteFile(dir / "Vorlane", "blocks the folder");
  std::string out = "old";
  EXPECT_FALSE(PrepareLogDirectories(out));
  EXPECT_EQ(out, root);
}

// The common folder is writable by every user: a link planted at any step below
// it must not lead the folders, or their modes, elsewhere.
TEST_F(HostLogDirs, ALinkAtAnyStepOfTheLogRootFailsThePreparation) {
  const std::string elsewhere = (dir / "elsewhere").string();
  for (const char* step : {"Vorlane", "Vorlane/TESSALY", "Vorlane/TESSALY/log", "Vorlane/TESSALY/log/admin",
                           "Vorlane/TESSALY/log/usr"}) {
    SCOPED_TRACE(step);
    fs::remove_all(dir / "Vorlane");
    fs::remove_all(elsewhere);
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0755);
    const fs::path link = dir / step;
    // The parents are real folders, so the link is the last component alone. For
    // "Vorlane/TESSALY/log", the first two are folders and only "log" points elsewhere.
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(elsewhere, link);
    std::string out;
    EXPECT_FALSE(PrepareLogDirectories(out));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_EQ(Mode(elsewhere), 0755u);
  }
}

TEST_F(HostLogDirs, AdminFolderTrust) {
  if (::geteuid() != 0) GTEST_SKIP() << "ownership cases need root";
  // Write permission for group or others costs the trust, even with the sticky bit, while read and
  // execute in 0755 do not. An owner other than root costs it even at 0700.
  struct Case {
    mode_t mode;
    uid_t owner;
    bool trusted;
  } cases[] = {
      {0700, 0, true}, {0755, 0, true}, {0770, 0, false}, {0702, 0, false}, {01777, 0, false}, {0700, 65534, false},
  };
  std::string path = dir.str() + "/admin";
  for (const auto& c : cases) {
    fs::create_directory(path);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    ASSERT_EQ(::chown(path.c_str(), c.owner, 0), 0);
    EXPECT_EQ(IsTrustedAdminFolder(path), c.trusted) << std::oct << c.mode << " uid " << std::dec << c.owner;
    fs::remove(path);
  }
  tsy::test::WriteFile(path, "a file is no folder");
  EXPECT_FALSE(IsTrustedAdminFolder(path));
  EXPECT_FALSE(IsTrustedAdminFolder(dir.str() + "/missing"));
}

}  // namespace
