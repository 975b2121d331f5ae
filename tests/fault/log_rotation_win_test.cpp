// A child process that the client starts the way programs start children (every
// inheritable handle passed on) is alive while the log rotates: it must hold none
// of the log's files, or the renames of the rotation fail.
#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "logging/rotating_file_sink.h"
#include "platform/scoped_handle.h"
#include "platform/win_headers.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using tsy::logging::rotating_file_sink_mt;
using tsy::test::ReadFile;

namespace {

constexpr char kEventVar[] = "TSY_ROTATION_CHILD_EVENT";

// The child: stays alive until the parent signals the event it names.
TEST(RotationChild, WaitForTheParent) {
  const char* name = std::getenv(kEventVar);
  if (!name) GTEST_SKIP() << "run by the other test as a child";
  tsy::platform::ScopedKernelHandle done(::OpenEventA(SYNCHRONIZE, FALSE, name));
  ASSERT_TRUE(done);
  EXPECT_EQ(::WaitForSingleObject(done.get(), 60000), WAIT_OBJECT_0);
}

TEST(LogRotation, AChildThatInheritsHandlesDoesNotHoldTheLog) {
  tsy::test::TempDir dir;
  const std::string base = (dir / "app.log").string();
  auto sink = std::make_shared<rotating_file_sink_mt>(base, 100, 2);
  spdlog::logger logger("rotation", sink);
  logger.set_formatter(std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, "\r\n"));
  logger.flush_on(spdlog::level::info);
  logger.info("before the child");

  const std::string eventName = "Local\\tsy-rotation-" + std::to_string(::GetCurrentProcessId());
  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  tsy::platform::ScopedKernelHandle done(::CreateEventA(&inheritable, TRUE, FALSE, eventName.c_str()));
  ASSERT_TRUE(done);
  ASSERT_TRUE(::SetEnvironmentVariableA(kEventVar, eventName.c_str()));
  char exe[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameA(nullptr, exe, MAX_PATH), 0u);
  std::string command = std::string("\"") + exe + "\" --gtest_filter=RotationChild.WaitForTheParent";
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(::CreateProcessA(exe, &command[0], nullptr, nullptr, /*bInheritHandles=*/TRUE, 0, nullptr, nullptr,
                               &startup, &child));
  ::SetEnvironmentVariableA(kEventVar, nullptr);
  tsy::platform::ScopedKernelHandle process(child.hProcess), thread(child.hThread);

  // Two rotations while the child lives: the first file moves to .1, then .1 to .2.
  for (int i = 0; i < 3; ++i) logger.info(std::string(80, static_cast<char>('a' + i)));
  EXPECT_EQ(ReadFile(base), std::string(80, 'c') + "\r\n");
  EXPECT_EQ(ReadFile(rotating_file_sink_mt::calc_filename(base, 1)), std::string(80, 'b') + "\r\n");
  EXPECT_EQ(ReadFile(rotating_file_sink_mt::calc_filename(base, 2)),
            "before the child\r\n" + std::string(80, 'a') + "\r\n");

  // With our own handles closed, nobody else may hold the files either: an
  // inherited handle would refuse an open that shares nothing.
  logger.sinks().clear();
  sink.reset();
  for (int i = 0; i < 3; ++i) {
    const std::string name = rotating_file_sink_mt::calc_filename(base, i);
    tsy::platform::ScopedFileHandle alone(
        ::CreateFileA(name.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(alone) << name << " is held elsewhere: " << ::GetLastError();
  }

  DWORD stillActive = 0;
  ASSERT_TRUE(::GetExitCodeProcess(process.get(), &stillActive));
  EXPECT_EQ(stillActive, STILL_ACTIVE) << "the child must live through the rotations";
  ::SetEvent(done.get());
  ASSERT_EQ(::WaitForSingleObject(process.get(), 60000), WAIT_OBJECT_0);
  DWORD code = 1;
  ::GetExitCodeProcess(process.get(), &code);
  EXPECT_EQ(code, 0u);
}

}  // namespace
