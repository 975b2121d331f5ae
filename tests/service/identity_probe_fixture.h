// A test with a folder and a ProgramData of its own, and a copy of the identity
// probe library in that folder, whose GetAppId and GetClientId read the
// TessalyConfig.json beside it. Its logger writes under the common application-data
// folder: the test's ProgramData on the host, the machine's on Windows (where the
// suite holds that folder alone and starts without this program's old logs).
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "service/app_info_test_support.h"

namespace tsy::test {

class IdentityProbeTest : public ::testing::Test {
 protected:
  using IdExport = int (*)(char*, int);

  void SetUp() override {
    folder_ = MakeTempFolder();
    ASSERT_FALSE(folder_.empty());
    programData_ = Join(folder_, "programdata");
    std::filesystem::create_directory(programData_);
    SetEnv("TESSALY_PROGRAMDATA", programData_.c_str());
    std::error_code ignored;
    for (const std::string& log : LogFiles()) std::filesystem::remove(log, ignored);
  }
  void TearDown() override {
    probe_.reset();
    SetEnv("TESSALY_PROGRAMDATA", nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  // This program's log files under the log root, rotated ones included.
  static std::vector<std::string> LogFiles() {
    const std::string root = Join(Join(Join(platform::CommonAppDataFolder(), "Vorlane"), "TESSALY"), "log");
    const std::string program =
        std::filesystem::path(DynLib::PathOf(reinterpret_cast<void*>(&TestAnchor))).stem().string() + ".";
    std::vector<std::string> found;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (it->path().extension() == ".log" && name.compare(0, program.size(), program) == 0)
        found.push_back(it->path().string());
    }
    return found;
  }

  std::string ConfigPath() const { return Join(folder_, "TessalyConfig.json"); }
  void WriteConfig(const std::string& bytes) { WriteFile(ConfigPath(), bytes); }

  // Copies the probe library at `probePath` into the folder and loads the copy.
  void Load(const std::string& probePath) {
    const std::string copy = Join(folder_, std::filesystem::path(probePath).filename().string());
    std::filesystem::copy_file(probePath, copy, std::filesystem::copy_options::overwrite_existing);
    probe_ = std::make_unique<DynLib>(copy);
    ASSERT_TRUE(probe_->loaded());
    getAppId_ = probe_->Function<IdExport>("GetAppId");
    getClientId_ = probe_->Function<IdExport>("GetClientId");
    ASSERT_TRUE(getAppId_ && getClientId_);
    probe_->Function<void (*)()>("probe_init_log")();
  }

  std::string AppId() { return Id(getAppId_); }
  std::string ClientId() { return Id(getClientId_); }
  static std::string Id(IdExport get) {
    char buffer[256];
    std::memset(buffer, 'x', sizeof(buffer));
    int rc = get(buffer, sizeof(buffer));
    EXPECT_EQ(rc, 0);
    return rc == 0 ? std::string(buffer) : "<" + std::to_string(rc) + ">";
  }

  std::string folder_, programData_;
  std::unique_ptr<DynLib> probe_;
  IdExport getAppId_ = nullptr, getClientId_ = nullptr;
};

}  // namespace tsy::test
