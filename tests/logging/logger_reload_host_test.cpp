// The library loaded, used for logging and unloaded twice in one process, as a
// plug-in host does: the second load logs again and the process exits cleanly.
// The child that does it loads the library itself, so this program does not link it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr char kChildVar[] = "TSY_RELOAD_CHILD";
// The exports by their decorated names: initTsyLog(int, int), TSYLOGE(std::string, std::string).
constexpr char kInit[] = "_Z10initTsyLogii";
constexpr char kLogError[] = "_Z7TSYLOGENSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEES4_";

TEST(ReloadChild, LoadLogUnloadTwice) {
  if (!std::getenv(kChildVar)) GTEST_SKIP() << "run by the other test as a child";
  for (int round = 1; round <= 2; ++round) {
    void* lib = ::dlopen(TSY_BASE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << ::dlerror();
    auto init = reinterpret_cast<void (*)(int, int)>(::dlsym(lib, kInit));
    auto logError = reinterpret_cast<void (*)(std::string, std::string)>(::dlsym(lib, kLogError));
    ASSERT_TRUE(init && logError);
    init(10, 10);
    logError("reload", "round " + std::to_string(round));
    ASSERT_EQ(::dlclose(lib), 0);
    // Otherwise the second round would not be a fresh load.
    ASSERT_EQ(::dlopen(TSY_BASE_LIBRARY, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
  }
}

TEST(LoggerReload, EachLoadLogsAndTheProcessExitsCleanly) {
  tsy::test::TempDir dir;
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  pid_t pid = ::fork();
  if (pid == 0) {
    ::setenv(kChildVar, "1", 1);
    ::setenv("TESSALY_PROGRAMDATA", dir.str().c_str(), 1);
    ::execl(self.c_str(), self.c_str(), "--gtest_filter=ReloadChild.LoadLogUnloadTwice", static_cast<char*>(nullptr));
    ::_exit(91);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);

  const std::string log = dir.str() + "/Vorlane/TESSALY/log/" + (::geteuid() == 0 ? "admin/" : "usr/") +
                          fs::path(self).filename().string() + ".log";
  const std::string text = tsy::test::ReadFile(log);
  EXPECT_NE(text.find("[reload]round 1\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[reload]round 2\r\n"), std::string::npos) << text;
}

}  // namespace
