// The portable steps of the service checks: cutting the configured path, and
// which statuses the recovery dialogue takes on. Runs on both platforms.
#include <gtest/gtest.h>

#include <string>

#include "sdk/service/service_health.h"

namespace {

std::wstring Cut(const std::wstring& configured) {
  tsy::ServiceInfo info(L"TessalyService");
  info.SetBinaryPath(configured.c_str());
  return info.GetBinaryPath();
}

TEST(ServiceInfoTest, StartsEmptyAndStopped) {
  tsy::ServiceInfo info(L"TessalyService");
  EXPECT_EQ(info.GetState(), 0u);
  EXPECT_EQ(std::wstring(info.GetBinaryPath()), L"");
}

TEST(ServiceInfoTest, SetBinaryPathCutsTheProgramOutOfTheCommandLine) {
  struct Case {
    std::wstring configured;
    std::wstring kept;
  } cases[] = {
      {L"\"C:\\Program Files\\Tessaly\\svc.exe\" -k run", L"C:\\Program Files\\Tessaly\\svc.exe"},
      {L"C:\\Tessaly\\svc.exe -k run", L"C:\\Tessaly\\svc.exe"},
      {L"C:\\Tessaly\\svc.exe", L"C:\\Tessaly\\svc.exe"},
      // Only the first ".exe" counts, even inside a folder name.
      {L"C:\\a.exe.d\\svc.exe", L"C:\\a.exe"},
      // The match is case-exact: a capital extension keeps the quote and arguments.
      {L"\"C:\\Tessaly\\SVC.EXE\" -k run", L"C:\\Tessaly\\SVC.EXE\" -k run"},
      {L"/opt/tessaly/tessaly-service", L"/opt/tessaly/tessaly-service"},
      // One quote is skipped, not two.
      {L"\"\"C:\\svc.exe\"\"", L"\"C:\\svc.exe"},
      {L"\"", L""},
      {L"", L""},
  };
  for (const Case& c : cases) EXPECT_EQ(Cut(c.configured), c.kept);
}

TEST(ServiceInfoTest, PathsOf260CharactersOrMoreAreKeptEmpty) {
  std::wstring folder = L"C:\\" + std::wstring(250, L'd') + L"\\";  // 254 characters
  EXPECT_EQ(Cut(folder + L"a.exe"), folder + L"a.exe");              // 259: fits
  EXPECT_EQ(Cut(folder + L"ab.exe"), L"");                           // 260
  EXPECT_EQ(Cut(L"\"" + folder + L"a.exe\" " + std::wstring(400, L'x')), folder + L"a.exe");
  EXPECT_EQ(Cut(folder + std::wstring(5, L'x')), folder + L"xxxxx");  // 259, no .exe
  EXPECT_EQ(Cut(folder + std::wstring(6, L'x')), L"");
  EXPECT_EQ(Cut(std::wstring(5000, L'x')), L"");
}

TEST(ServiceInfoTest, SetBinaryPathReplacesTheEarlierPath) {
  tsy::ServiceInfo info(L"TessalyService");
  info.SetBinaryPath(L"C:\\a\\longer-name.exe");
  info.SetBinaryPath(L"C:\\b.exe");
  EXPECT_EQ(std::wstring(info.GetBinaryPath()), L"C:\\b.exe");
}

TEST(ServiceInfoTest, StartCommandQuotesTheScCommandLine) {
  wchar_t parameters[tsy::kStartCommandChars];
  tsy::FormatStartCommand(parameters);
  EXPECT_EQ(std::wstring(parameters), L"/c \"sc start TessalyService\"");
}

TEST(ServiceInfoTest, OnlyNineAndTenAreBeyondRecovery) {
  for (int status : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 11}) EXPECT_TRUE(tsy::IsRecoverableStatus(status)) << status;
  EXPECT_FALSE(tsy::IsRecoverableStatus(9));
  EXPECT_FALSE(tsy::IsRecoverableStatus(10));
}

TEST(ServiceInfoTest, FileExistsNeedsAName) {
  EXPECT_FALSE(tsy::FileExists(nullptr));
  EXPECT_FALSE(tsy::FileExists(L""));
}

}  // namespace
