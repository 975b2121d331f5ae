// The process log when its files cannot be written: a folder it may not write, a
// file-size limit (a full disk, as a writer sees it), a rotation whose renames fail.
// The logger belongs to the process, so each case runs this program again as a
// child and looks at what it left behind and how it ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "support/plant.h"
#include "support/temp_dir.h"
#include "tessaly/logging.h"

namespace fs = std::filesystem;
using tsy::test::ReadFile;
using tsy::test::TempDir;
using tsy::test::WriteFile;

namespace {

constexpr uid_t kNobody = 65534;
constexpr int kLines = 3000;
constexpr int kChildLimitMs = 30000;
constexpr int kChildHung = 1000;
const std::string kPadding(400, 'p');

// The child: a rotation's worth of lines (1 MiB files), each numbered, then the
// last line; it ends 0 only when nothing threw out of the logger.
TEST(LogFaultChild, WriteLines) {
  const char* files = std::getenv("TSY_LOG_FAULT_FILES");
  if (!files) GTEST_SKIP() << "run by the other tests as a child";
  try {
    initTsyLog(1, std::atoi(files));
    for (int i = 0; i < kLines; ++i) TSYLOGE("fault", std::to_string(i) + kPadding);
    TSYLOGE("fault", "last line");
    FlushTsyLogFile();
  } catch (...) {
    ADD_FAILURE() << "the logger threw";
  }
}

std::string SelfExe() { return fs::read_symlink("/proc/self/exe").string(); }

// Runs the child with `files` rotated files, after `prepare` in the forked process;
// its exit status, or -signal.
int RunChild(const std::string& programData, int files, const std::function<bool()>& prepare = nullptr) {
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("TSY_LOG_FAULT_FILES", std::to_string(files).c_str(), 1);
    ::setenv("TESSALY_PROGRAMDATA", programData.c_str(), 1);
    if (prepare && !prepare()) ::_exit(90);
    std::string exe = SelfExe();
    ::execl(exe.c_str(), exe.c_str(), "--gtest_filter=LogFaultChild.WriteLines", static_cast<char*>(nullptr));
    ::_exit(91);
  }
  // Bounded: a child stuck in its logger's set-up fails the test, not the run.
  int status = 0;
  for (int waited = 0; ::waitpid(pid, &status, WNOHANG) == 0; waited += 10) {
    if (waited >= kChildLimitMs) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return kChildHung;
    }
    ::usleep(10 * 1000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

bool BecomeNobody() { return ::setgid(kNobody) == 0 && ::setuid(kNobody) == 0; }

std::string LogDir(const TempDir& dir, const char* sub) { return dir.str() + "/Vorlane/TESSALY/log/" + sub + "/"; }
std::string LogName() { return fs::path(SelfExe()).filename().string(); }

std::uintmax_t LogBytesUnder(const fs::path& root) {
  std::uintmax_t total = 0;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".log") total += e.file_size();
  return total;
}

TEST(LogFault, AFolderTheProcessMayNotWriteDropsEveryLine) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the child under another uid";
  // The application-data folder itself, then a "usr" log folder made and locked by root.
  TempDir bare;
  ::chmod(bare.str().c_str(), 0755);
  EXPECT_EQ(RunChild(bare.str(), 3, BecomeNobody), 0);
  EXPECT_EQ(LogBytesUnder(bare.path()), 0u);

  TempDir locked;
  ::chmod(locked.str().c_str(), 0755);
  fs::create_directories(LogDir(locked, "usr"));
  ::chmod(LogDir(locked, "usr").c_str(), 0755);
  EXPECT_EQ(RunChild(locked.str(), 3, BecomeNobody), 0);
  EXPECT_FALSE(fs::exists(LogDir(locked, "usr") + LogName() + ".log"));
}

TEST(LogFault, AFileSizeLimitCutsTheLogAndTheProcessGoesOn) {
  constexpr rlim_t kLimit = 64 * 1024;
  TempDir dir;
  const char* sub = ::geteuid() == 0 ? "admin" : "usr";
  int rc = RunChild(dir.str(), 3, [&] {
    // Past the limit a write fails with EFBIG instead of killing the writer.
    rlimit limit{kLimit, kLimit};
    return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  });
  EXPECT_EQ(rc, 0);
  std::string log = ReadFile(LogDir(dir, sub) + LogName() + ".log");
  EXPECT_GT(log.size(), 0u);
  EXPECT_LE(log.size(), kLimit);
  EXPECT_EQ(log.find("last line"), std::string::npos);
}

TEST(LogFault, ARotationWhoseRenameFailsStartsTheFileAfresh) {
  TempDir dir;
  const char* sub = ::geteuid() == 0 ? "admin" : "usr";
  fs::create_directories(LogDir(dir, sub));
  ::chmod(LogDir(dir, sub).c_str(), ::geteuid() == 0 ? 0700 : 01777);
  // The rotated name is taken by a folder that cannot be removed or replaced.
  const std::string rotated = LogDir(dir, sub) + LogName() + ".1.log";
  fs::create_directories(rotated);
  WriteFile(rotated + "/keep", "x");

  EXPECT_EQ(RunChild(dir.str(), 1), 0);
  std::string log = ReadFile(LogDir(dir, sub) + LogName() + ".log");
  // The lines before the rotation were cut away with the file; the rest follow.
  EXPECT_LT(log.size(), 1u << 20);
  EXPECT_EQ(log.find("[fault]0" + kPadding + "\r\n"), std::string::npos);
  EXPECT_NE(log.find("[fault]" + std::to_string(kLines - 1) + kPadding + "\r\n"), std::string::npos);
  EXPECT_NE(log.find("[fault]last line\r\n"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(rotated));
  EXPECT_EQ(ReadFile(rotated + "/keep"), "x");
}

// A local user plants the victim's log file in the "usr" folder, which every user
// may write: the victim, another user, neither writes through it nor cuts what
// it leads to, and its set-up returns.
TEST(LogFault, APlantedLogFileIsNeitherWrittenNorCut) {
  using tsy::test::Plant;
  const bool root = ::geteuid() == 0;
  for (Plant kind : {Plant::kFileLink, Plant::kHardLink, Plant::kFifo}) {
    SCOPED_TRACE(tsy::test::PlantName(kind));
    TempDir dir;
    ::chmod(dir.str().c_str(), 0755);
    fs::create_directories(LogDir(dir, "usr"));
    ::chmod(LogDir(dir, "usr").c_str(), 01777);
    // Past the 1 MiB limit, so the first line rotates.
    const std::string victim = dir.str() + "/victim.dat";
    const std::string content(1200 * 1024, 'v');
    WriteFile(victim, content);
    ::chmod(victim.c_str(), 0666);
    ASSERT_TRUE(tsy::test::PlantAt(kind, victim, LogDir(dir, "usr") + LogName() + ".log"));
    EXPECT_EQ(RunChild(dir.str(), 3, root ? BecomeNobody : std::function<bool()>()), 0);
    EXPECT_TRUE(ReadFile(victim) == content) << "the victim was cut or written: " << ReadFile(victim).size() << " bytes";
  }
}

// The attack above the log folders: the common folder lets users make "Vorlane",
// so "log" can be a link to a folder of their choice.
TEST(LogFault, ALinkAboveTheLogFoldersTakesNoFoldersAndNoLog) {
  TempDir dir;
  ::chmod(dir.str().c_str(), 01777);
  const std::string elsewhere = dir.str() + "/elsewhere";
  fs::create_directories(dir.str() + "/Vorlane/TESSALY");
  fs::create_directory(elsewhere);
  fs::create_directory_symlink(elsewhere, dir.str() + "/Vorlane/TESSALY/log");
  EXPECT_EQ(RunChild(dir.str(), 3), 0);
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
