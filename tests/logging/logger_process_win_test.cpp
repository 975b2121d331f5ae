// Logger behaviours that depend on the process's executable name. Each case runs
// a copy of this program as a child.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "platform/scoped_handle.h"
#include "platform/win_headers.h"
#include "tessaly/logging.h"

using tsy::platform::ScopedFileHandle;
using tsy::platform::ScopedKernelHandle;

namespace {

constexpr char kChildVar[] = "TSY_LOG_CHILD";

// What the child does when the parent asks for it.
TEST(LoggerChild, LogOneLine) {
  if (!std::getenv(kChildVar)) GTEST_SKIP() << "run by the other tests as a child";
  initTsyLog(10, 10);
  TSYLOGE("child", "hello");
}

// Runs `exe` as the child test; its exit code, or -1 when it could not run.
int RunChild(const std::string& exe) {
  std::string command = "\"" + exe + "\" --gtest_filter=LoggerChild.LogOneLine";
  ::SetEnvironmentVariableA(kChildVar, "1");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  BOOL started = ::CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                  &startup, &child);
  ::SetEnvironmentVariableA(kChildVar, nullptr);
  if (!started) return -1;
  ScopedKernelHandle process(child.hProcess), thread(child.hThread);
  DWORD code = 0;
  if (::WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process.get(), &code))
    return -1;
  return static_cast<int>(code);
}

// Read through the narrow calls, as the logger names its files.
std::string ReadNarrow(const std::string& path) {
  ScopedFileHandle file(::CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  std::string text;
  char buffer[4096];
  DWORD got = 0;
  while (file && ::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
  return text;
}

TEST(LoggerProcessWin, AnImageNameOutsideAsciiGetsItsLogger) {
  // "café€" in the ANSI code page: bytes of 0x80 and above in the image name.
  char name[64] = {};
  BOOL lossy = FALSE;
  ASSERT_GT(::WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"tsy-caf\u00E9\u20AC", -1, name, sizeof name,
                                  nullptr, &lossy),
            0);
  if (lossy) GTEST_SKIP() << "the ANSI code page here holds neither character";

  char self[MAX_PATH] = {};
  ASSERT_GT(::GetModuleFileNameA(nullptr, self, MAX_PATH), 0u);
  std::string folder(self);
  folder.erase(folder.rfind('\\') + 1);
  // Beside this program, so the child finds the same libraries.
  const std::string exe = folder + name + ".exe";
  ASSERT_TRUE(::CopyFileA(self, exe.c_str(), FALSE)) << ::GetLastError();

  const std::string log = TsyGetLogFilePath() + "\\Vorlane\\TESSALY\\log\\" +
                          (tsy::platform::IsProcessElevated() ? "admin\\" : "usr\\") + name + ".log";
  ::DeleteFileA(log.c_str());
  EXPECT_EQ(RunChild(exe), 0);
  EXPECT_NE(ReadNarrow(log).find("[error] " + std::string(name) + " - [child]hello\r\n"), std::string::npos) << log;
  ::DeleteFileA(exe.c_str());
  ::DeleteFileA(log.c_str());
}

}  // namespace
