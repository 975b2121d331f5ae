#include <gtest/gtest.h>

#include "logging/process_name.h"
#include "platform/paths.h"

namespace {

std::string Path(std::string p) {
  for (char& c : p)
    if (c == '|') c = tsy::platform::kPathSeparator;
  return p;
}

TEST(ProcessName, CutsFolderAndFirstExe) {
  struct Case {
    std::string path, name;
  } cases[] = {
      {Path("C:|Apps|ClientApp.exe"), "ClientApp"},
      {Path("|opt|Tool.EXE"), "Tool.EXE"},  // the cut is case-sensitive
      {Path("|x|my.exe.tool.exe"), "my"},   // cut before the first ".exe"
      {Path("|x|server"), "server"},
      {"bare.exe", "bare"},
      {"", ""},
      {Path("|x.exe|dir|app"), "app"},  // only the file name is cut
  };
  for (const auto& c : cases) EXPECT_EQ(tsy::logging::ProcessNameFromImagePath(c.path), c.name) << c.path;
}

TEST(ProcessName, NamesTheRunningExecutable) {
  std::string name = "untouched";
  ASSERT_TRUE(tsy::logging::GetCurrentProcessName(name));
  EXPECT_EQ(name, "logging_unit_test");
}

}  // namespace
