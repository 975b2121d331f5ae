// The service checks against the real service manager (under Wine in CI), with
// services this test creates and deletes under names of its own.
#include <gtest/gtest.h>

#include <string>

#include "platform/scoped_handle.h"
#include "platform/win_headers.h"
#include "sdk/service/service_control.h"
#include "sdk/service/service_health.h"
#include "sdk/service/service_seam_win.h"
#include "tessaly/service_health.h"

namespace {

int g_starts = 0;
bool CountStart() {
  ++g_starts;
  return false;
}

std::wstring SystemFolder() {
  wchar_t buffer[MAX_PATH] = {};
  UINT n = ::GetSystemDirectoryW(buffer, MAX_PATH);
  return std::wstring(buffer, n);
}

class WinServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string test = info->name();
    name_ = L"TsyHealthTest" + std::wstring(test.begin(), test.end());
    manager_ = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(manager_, nullptr) << ::GetLastError();
    g_starts = 0;
  }
  void TearDown() override {
    if (service_) {
      ::DeleteService(service_);
      ::CloseServiceHandle(service_);
    }
    if (manager_) ::CloseServiceHandle(manager_);
  }
  // As "sc create NAME binPath= COMMAND" does.
  void Create(const std::wstring& commandLine) {
    service_ = ::CreateServiceW(manager_, name_.c_str(), name_.c_str(), SERVICE_ALL_ACCESS,
                                SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(service_, nullptr) << ::GetLastError();
  }

  std::wstring name_;
  SC_HANDLE manager_ = nullptr;
  SC_HANDLE service_ = nullptr;
};

TEST_F(WinServiceTest, TessalyServiceNotInstalledIsEight) {
  SC_HANDLE existing = ::OpenServiceW(manager_, L"TessalyService", SERVICE_QUERY_STATUS);
  if (existing) {
    ::CloseServiceHandle(existing);
    GTEST_SKIP() << "TessalyService is installed here";
  }
  EXPECT_EQ(IsTsyAvailable(), 8);
  EXPECT_FALSE(tsy::EnsureServiceRunning());
}

TEST_F(WinServiceTest, UnknownServiceCannotBeOpened) {
  tsy::ServiceInfo info(name_.c_str());
  EXPECT_EQ(info.Refresh(), 0);
  EXPECT_EQ(info.GetState(), 8u);
  EXPECT_EQ(tsy::ServiceStatusOf(name_.c_str(), CountStart), 8);
  EXPECT_EQ(g_starts, 0);
}

TEST_F(WinServiceTest, StoppedServiceWithItsProgramGivesItsState) {
  std::wstring program = SystemFolder() + L"\\cmd.exe";
  Create(L"\"" + program + L"\" /c exit");
  tsy::ServiceInfo info(name_.c_str());
  ASSERT_EQ(info.Refresh(), 0);
  EXPECT_EQ(info.GetState(), 1u);
  EXPECT_EQ(std::wstring(info.GetBinaryPath()), program);
  EXPECT_EQ(tsy::ServiceStatusOf(name_.c_str(), CountStart), 1);
  EXPECT_EQ(g_starts, 1);
}

TEST_F(WinServiceTest, MissingProgramFileIsEight) {
  Create(L"C:\\tessaly-nowhere\\svc.exe -k run");
  EXPECT_EQ(tsy::ServiceStatusOf(name_.c_str(), CountStart), 8);
  EXPECT_EQ(g_starts, 0);
}

TEST_F(WinServiceTest, ConfigurationBeyond512BytesIsReadBySecondQuery) {
  std::wstring program = SystemFolder() + L"\\cmd.exe";
  Create(L"\"" + program + L"\" /c rem " + std::wstring(400, L'a'));
  // The first query's buffer is too small for it, as the service manager says.
  alignas(8) unsigned char small[512] = {};
  DWORD needed = 0;
  SC_HANDLE query = ::OpenServiceW(manager_, name_.c_str(), SERVICE_QUERY_CONFIG);
  ASSERT_NE(query, nullptr);
  EXPECT_FALSE(::QueryServiceConfigW(query, reinterpret_cast<QUERY_SERVICE_CONFIGW*>(small), 512, &needed));
  EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_GT(needed, 512u);
  ::CloseServiceHandle(query);

  tsy::ServiceInfo info(name_.c_str());
  ASSERT_EQ(info.Refresh(), 0);
  EXPECT_EQ(std::wstring(info.GetBinaryPath()), program);
  EXPECT_EQ(tsy::ServiceStatusOf(name_.c_str(), CountStart), 1);
}

// The checks keep one manager connection; the service is opened afresh each time,
// so a kept connection neither hides a deletion nor outlives a broken handle.
TEST_F(WinServiceTest, DeletedServiceIsNotSeenByTheNextCheck) {
  Create(L"\"" + SystemFolder() + L"\\cmd.exe\" /c exit");
  EXPECT_EQ(tsy::ServiceStatusOf(name_.c_str(), CountStart), 1);
  ASSERT_TRUE(::DeleteService(service_));
  ::CloseServiceHandle(service_);
  service_ = nullptr;
  EXPECT_EQ(tsy::ServiceStatusOf(name_.c_str(), CountStart), 8);
}

TEST_F(WinServiceTest, BrokenKeptManagerIsReplacedAndTheCheckStillAnswers) {
  Create(L"\"" + SystemFolder() + L"\\cmd.exe\" /c exit");
  // A service handle where the manager's should be: the manager calls it invalid.
  SC_HANDLE wrongKind = ::OpenServiceW(manager_, name_.c_str(), SERVICE_QUERY_STATUS);
  ASSERT_NE(wrongKind, nullptr);
  tsy::platform::KeepServiceManagerForTesting(wrongKind);
  EXPECT_EQ(tsy::ServiceStatusOf(name_.c_str(), CountStart), 1);
  EXPECT_EQ(tsy::ServiceStatusOf(name_.c_str(), CountStart), 1);
  EXPECT_EQ(g_starts, 2);
}

// The check after an elevated "sc start" must see what sc did: the launch hands
// back the command's process, and the wait returns once the command has ended.
TEST(WinLaunchTest, LaunchedCommandIsWaitedForToItsEnd) {
  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  std::wstring done = std::wstring(temp) + L"tsy-launch-" + std::to_wstring(::GetCurrentProcessId()) + L".txt";
  ::DeleteFileW(done.c_str());
  // Busy for a while before it writes, so a wait that returned early finds no file.
  std::wstring command = L"/c (for /l %i in (1,1,300) do @rem) & echo done> \"" + done + L"\"";
  tsy::platform::LaunchedCommandHandle launched;
  EXPECT_GT(tsy::platform::ShellExecuteCommand(L"runas", L"cmd", command.c_str(), SW_HIDE, launched), 32);
  ASSERT_TRUE(launched);
  EXPECT_TRUE(tsy::platform::WaitForLaunchedCommand(*launched, 30000));
  EXPECT_NE(::GetFileAttributesW(done.c_str()), INVALID_FILE_ATTRIBUTES);
  ::DeleteFileW(done.c_str());
}

TEST(WinLaunchTest, FailedLaunchGivesAShellErrorAndNoProcess) {
  tsy::platform::LaunchedCommandHandle launched;
  EXPECT_LE(tsy::platform::ShellExecuteCommand(L"runas", L"C:\\tessaly-nowhere\\none.exe", L"", SW_HIDE, launched),
            32);
  EXPECT_FALSE(launched);
}

TEST(WinFileExistsTest, PathsAreTestedInTheAnsiCodePage) {
  std::wstring system = SystemFolder();
  EXPECT_TRUE(tsy::FileExists(system.c_str()));
  EXPECT_TRUE(tsy::FileExists((system + L"\\cmd.exe").c_str()));
  EXPECT_FALSE(tsy::FileExists((system + L"\\tessaly-no-such.exe").c_str()));

  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  std::wstring odd = std::wstring(temp) + L"tsy-\u670D\u52A1.txt";
  BOOL lossy = FALSE;
  ::WideCharToMultiByte(CP_ACP, 0, odd.c_str(), -1, nullptr, 0, nullptr, &lossy);
  if (!lossy) GTEST_SKIP() << "the code page here holds these characters";
  tsy::platform::ScopedFileHandle file(::CreateFileW(odd.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file);
  file.reset();
  EXPECT_FALSE(tsy::FileExists(odd.c_str()));
  ::DeleteFileW(odd.c_str());
}

TEST(WinFileExistsTest, ALookAlikeForAMissingCharacterIsNotTheFile) {
  wchar_t temp[MAX_PATH] = {};
  ASSERT_GT(::GetTempPathW(MAX_PATH, temp), 0u);
  // U+0141 and U+2212 are in few ANSI code pages; best-fit mapping turns them into
  // "L" and "-", and so into the name of another file that does exist.
  const std::wstring plain = std::wstring(temp) + L"tsy-Lodz-1.txt";
  const std::wstring lookAlike = std::wstring(temp) + L"tsy-\u0141odz\u22121.txt";
  char narrow[MAX_PATH * 2] = {};
  ::WideCharToMultiByte(CP_ACP, 0, lookAlike.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
  std::wstring bestFit(narrow, narrow + std::char_traits<char>::length(narrow));
  if (bestFit != plain) GTEST_SKIP() << "the code page here has no such best fit";
  tsy::platform::ScopedFileHandle file(::CreateFileW(plain.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                                     FILE_ATTRIBUTE_NORMAL, nullptr));
  ASSERT_TRUE(file);
  file.reset();
  EXPECT_TRUE(tsy::FileExists(plain.c_str()));
  EXPECT_FALSE(tsy::FileExists(lookAlike.c_str()));
  ::DeleteFileW(plain.c_str());
}

}  // namespace
