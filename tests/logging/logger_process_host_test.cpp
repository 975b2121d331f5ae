// Logger behaviours that depend on the process itself: its executable's name and
// its privileges. Each case runs this program again as a child.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_dir.h"
#include "tessaly/logging.h"

namespace fs = std::filesystem;
using tsy::test::ReadFile;
using tsy::test::TempDir;

namespace {

constexpr uid_t kNobody = 65534;

// What the child does when the parent asks for it.
TEST(LoggerChild, LogOneLine) {
  // The variable is set only in a forked child, so an ordinary run of the whole program skips this
  // test and writes no log line.
  if (!std::getenv("TSY_LOG_CHILD")) GTEST_SKIP() << "run by the other tests as a child";
  initTsyLog(10, 10);
  TSYLOGE("child", "hello");
}

// Runs `exe` as the child test, optionally as another user; returns its exit status.
int RunChild(const std::string& exe, const std::string& programData, uid_t uid = ::geteuid()) {
  // The environment is changed after the fork, so the parent's own stays as it was, and exec then
  // starts the program afresh under the path given.
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv("TSY_LOG_CHILD", "1", 1);
    ::setenv("TESSALY_PROGRAMDATA", programData.c_str(), 1);
    // The group goes first: once the user id is dropped, the process may no longer change its
    // group. Exit status 90 means this step failed, 91 that exec did.
    if (uid != ::geteuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(90);
    ::execl(exe.c_str(), exe.c_str(), "--gtest_filter=LoggerChild.LogOneLine", static_cast<char*>(nullptr));
    ::_exit(91);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // A child ended by a signal gives -1, which cannot pass for the 0 the callers expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string SelfExe() { return fs::read_symlink("/proc/self/exe").string(); }

std::string LogDir(const TempDir& dir) { return dir.str() + "/Vorlane/TESSALY/log/"; }

TEST(LoggerProcess, NoLoggerInTessalyContainerOnly) {
  TempDir dir;
  // The child keeps this process's user, so the parent's uid tells which sub-folder it logs into.
  std::string sub = ::geteuid() == 0 ? "admin/" : "usr/";
  for (const char* name : {"TessalyContainer", "tessalycontainer", "TessalyContainer.exe"}) {
    fs::path exe = dir / name;
    // A copy, not a link, gives the child an image name of its own. The lower-case copy must log,
    // which shows that the name is compared with regard to case.
    fs::copy_file(SelfExe(), exe);
    ASSERT_EQ(RunChild(exe.string(), dir.str()), 0) << name;
  }
  EXPECT_FALSE(fs::exists(LogDir(dir) + sub + "TessalyContainer.log"));
  EXPECT_NE(ReadFile(LogDir(dir) + sub + "tessalycontainer.log").find("[child]hello\r\n"), std::string::npos);
  // The ".exe" cut: TessalyContainer.exe is the container process too.
  EXPECT_FALSE(fs::exists(LogDir(dir) + sub + "TessalyContainer.exe.log"));
}

TEST(LoggerProcess, AnUnprivilegedProcessLogsIntoUsr) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a child under another uid";
  TempDir dir;
  ::chmod(dir.str().c_str(), 0777);
  // The child makes the log folders itself as the unprivileged user, which needs the temporary
  // folder opened to everyone first.
  ASSERT_EQ(RunChild(SelfExe(), dir.str(), kNobody), 0);
  std::string file = LogDir(dir) + "usr/" + fs::path(SelfExe()).filename().string() + ".log";
  EXPECT_NE(ReadFile(file).find("[child]hello\r\n"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Creation under a common umask of 022 would leave 0644, and a process of another user could
  // then not append.
  EXPECT_EQ(st.st_mode & 0777, 0666u) << "other users' processes append to the same file";
  EXPECT_FALSE(fs::exists(LogDir(dir) + "admin/" + fs::path(file).filename().string()));
}

TEST(LoggerProcess, AnElevatedProcessRefusesAnAdminFolderOthersMayWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "only an elevated process uses the admin folder";
  TempDir dir;
  fs::create_directories(LogDir(dir) + "admin");
  ::chmod((LogDir(dir) + "admin").c_str(), 0777);
  // Refusing the folder does not fail the child: it still exits with 0, and only the empty folder
  // shows that nothing was logged there.
  ASSERT_EQ(RunChild(SelfExe(), dir.str()), 0);
  EXPECT_TRUE(fs::is_empty(LogDir(dir) + "admin"));
}

}  // namespace
