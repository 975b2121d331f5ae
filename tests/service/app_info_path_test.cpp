// Where the identity file is looked for: beside the module that holds the code.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "platform/process.h"
#include "sdk/service/app_info_path.h"
#include "service/app_info_test_support.h"

namespace tsy {
namespace {

TEST(ConfigPath, BesideALibraryInAFolderOfItsOwn) {
  const std::string folder = test::MakeTempFolder();
  ASSERT_FALSE(folder.empty());
  {
    auto probe = test::LoadProbeCopy(APP_INFO_PATH_PROBE, folder);
    ASSERT_TRUE(probe->loaded());
    auto selfModule = probe->Function<void* (*)()>("probe_self_module");
    auto configPath = probe->Function<void (*)(char*, int)>("probe_config_path");
    ASSERT_TRUE(selfModule && configPath);

    EXPECT_EQ(selfModule(), test::DynLib::BaseOf(reinterpret_cast<void*>(selfModule)));
    EXPECT_NE(selfModule(), GetSelfModule()) << "the copy is a module of its own";
    char path[1024] = {};
    configPath(path, sizeof(path));
    EXPECT_EQ(std::filesystem::path(path), std::filesystem::path(test::Join(folder, "TessalyConfig.json")));
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

TEST(ConfigPath, OfCodeInTheProgramItselfIsBesideTheProgram) {
  EXPECT_EQ(GetConfigPath(), test::Join(test::TestProgramFolder(), "TessalyConfig.json"));
}

TEST(ConfigPath, ModuleNamesAreCutToTheBuffer) {
  std::string image;
  ASSERT_TRUE(platform::QueryProcessImagePath(image));
  char name[1024] = {};
  platform::ModuleFileName(nullptr, name, sizeof(name));
  EXPECT_TRUE(std::filesystem::equivalent(name, image)) << "a null module is the executable";
  char cut[10];
  platform::ModuleFileName(GetSelfModule(), cut, sizeof(cut));
  EXPECT_EQ(std::string(cut), std::string(name).substr(0, 9));
}

TEST(ConfigPath, OpensTheFileSharedAndReportsTheSystemError) {
  const std::string folder = test::MakeTempFolder();
  const std::string path = test::Join(folder, "TessalyConfig.json");
  int error = -1;
  EXPECT_EQ(platform::OpenConfigFile(path, error), nullptr);
  EXPECT_EQ(error, 2) << "file not found";
  test::WriteFile(path, "{}\n");
  std::FILE* file = platform::OpenConfigFile(path, error);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(error, 0);
  std::FILE* second = platform::OpenConfigFile(path, error);
  EXPECT_NE(second, nullptr) << "shared with other readers";
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, sizeof(text), file), 3u) << "text mode";
  std::fclose(file);
  if (second) std::fclose(second);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

TEST(ConfigPath, RemoveFileSpecKeepsTheRoot) {
  const std::string s(1, platform::kPathSeparator);
  struct Case { std::string path, expected; };
  for (const Case& c : {Case{"C:" + s + "Apps" + s + "Tool" + s + "t.dll", "C:" + s + "Apps" + s + "Tool"},
                        Case{"C:" + s + "t.dll", "C:" + s}, Case{s + "t.so", s}, Case{"t.dll", ""},
                        Case{"", ""}, Case{s + "a" + s + "b" + s, s + "a" + s + "b"}}) {
    std::string path = c.path;
    detail::RemoveFileSpec(path);
    EXPECT_EQ(path, c.expected) << c.path;
  }
}

}  // namespace
}  // namespace tsy
