// Identity files that are not what a loader hopes for: a folder in the file's place,
// a huge file, and one rewritten while it is being read. Each test loads its own
// copy of the probe library from a folder of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "service/identity_probe_fixture.h"

namespace tsy {
namespace {

namespace fs = std::filesystem;
class IdentityFault : public test::IdentityProbeTest {
 protected:
  void Load() { IdentityProbeTest::Load(IDENTITY_PROBE_PATH); }
};

TEST_F(IdentityFault, AFolderInTheFilesPlaceIsAFailedLoadTriedAgain) {
  fs::create_directory(ConfigPath());
  Load();
  EXPECT_EQ(AppId(), "");
  EXPECT_EQ(ClientId(), "");
  fs::remove(ConfigPath());
  test::WriteFile(ConfigPath(), R"({"app_id":"A","client_id":"C"})");
  EXPECT_EQ(AppId(), "A");
  EXPECT_EQ(ClientId(), "C");
}

TEST_F(IdentityFault, AHugeFileIsReadWhole) {
  // 32 MiB of blanks around a 1 MiB member, then the ids.
  const std::string padding(16u << 20, ' ');
  test::WriteFile(ConfigPath(), "{" + padding + R"("pad":")" + std::string(1 << 20, 'p') +
                                    R"(","app_id":"BIG","client_id":"C"})" + padding);
  Load();
  EXPECT_EQ(AppId(), "BIG");
  EXPECT_EQ(ClientId(), "C");
}

TEST_F(IdentityFault, AHugeFileThatDoesNotParseLeavesTheIdsEmpty) {
  test::WriteFile(ConfigPath(), std::string(16u << 20, '{'));
  Load();
  EXPECT_EQ(AppId(), "");
  test::WriteFile(ConfigPath(), std::string(1u << 20, '[') + R"({"app_id":"A"})");
  EXPECT_EQ(AppId(), "");
  test::WriteFile(ConfigPath(), R"({"app_id":"A"})");
  EXPECT_EQ(AppId(), "A");
}

TEST_F(IdentityFault, AFileRewrittenWhileItIsReadLoadsOnceAndStays) {
  // Two identities of unequal length, rewritten in place (truncated, then written
  // in pieces), so a reader may see an empty, a torn or a whole file.
  const std::string files[] = {
      R"({"app_id":"A1","client_id":"C1"})",
      R"({"app_id":"A2-longer","client_id":"C2-longer", "pad": "................................"})"};
  test::WriteFile(ConfigPath(), "");
  Load();
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int i = 0; writing; ++i) {
      std::FILE* f = std::fopen(ConfigPath().c_str(), "wb");
      if (!f) continue;
      const std::string& text = files[i % 2];
      for (size_t at = 0; at < text.size(); at += 7) {
        std::fwrite(text.data() + at, 1, std::min<size_t>(7, text.size() - at), f);
        std::fflush(f);
      }
      std::fclose(f);
    }
  });
  std::vector<std::thread> readers;
  // A torn read may even load a blend of the two; what the rules promise is that
  // the first load holds for the life of the copy.
  std::atomic<int> changedAfterLoad{0};
  for (int r = 0; r < 4; ++r) {
    readers.emplace_back([&, r] {
      std::string seen;
      for (int i = 0; i < 2000; ++i) {
        std::string id = r % 2 ? AppId() : ClientId();
        if (!seen.empty() && id != seen) ++changedAfterLoad;
        if (seen.empty()) seen = id;
      }
    });
  }
  for (auto& r : readers) r.join();
  writing = false;
  writer.join();
  EXPECT_EQ(changedAfterLoad.load(), 0);
  // Loaded by now, or loaded by the next ask of a whole file: then never again.
  const std::string app = AppId();
  test::WriteFile(ConfigPath(), R"({"app_id":"other","client_id":"other"})");
  if (app.empty()) {
    EXPECT_EQ(AppId(), "other");
  } else {
    EXPECT_EQ(AppId(), app);
    EXPECT_NE(ClientId(), "other");
  }
}

}  // namespace
}  // namespace tsy
