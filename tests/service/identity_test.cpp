// The identity file through the exports, each test with its own copy of a library
// holding the loader and its own folder. The copies share
// spdlog's registry, so the log checks hold one test per process (as ctest runs them).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "service/identity_probe_fixture.h"

namespace tsy {
namespace {

class Identity : public test::IdentityProbeTest {
 protected:
  void Load() { IdentityProbeTest::Load(IDENTITY_PROBE_PATH); }

  // Everything this copy's logger wrote so far.
  std::string Log() {
    probe_->Function<void (*)()>("probe_flush_log")();
    std::string text;
    for (const std::string& log : LogFiles()) text += test::ReadFile(log);
    return text;
  }
  static int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
    return n;
  }
};

TEST_F(Identity, CommentsAndATrailingCommaAreRead) {
  WriteConfig("// the application's identity\n/* ids */ {\"app_id\": \"APP-1\", // app\n"
              " \"client_id\": \"CLIENT-1\",}\n");
  Load();
  EXPECT_EQ(AppId(), "APP-1");
  EXPECT_EQ(ClientId(), "CLIENT-1");
  EXPECT_EQ(Log().find("TessalyConfig"), std::string::npos);
}

TEST_F(Identity, ByteOrderMarkDuplicatesEscapesAndTrailingText) {
  WriteConfig("\xEF\xBB\xBF{\"app_id\":\"first\",\"app_id\":\"caf\\u00e9\",\"client_id\":\"C\"} trailing words");
  Load();
  EXPECT_EQ(AppId(), "caf\xC3\xA9");
  EXPECT_EQ(ClientId(), "C");
}

TEST_F(Identity, MembersOfOtherTypesAreLoggedOnceAndStayEmpty) {
  WriteConfig("{\"app_id\": 12345, \"client_id\": true}");
  Load();
  EXPECT_EQ(AppId(), "");
  EXPECT_EQ(ClientId(), "");
  std::filesystem::remove(ConfigPath());
  EXPECT_EQ(AppId(), "") << "loaded: the file is not read again";
  std::string log = Log();
  EXPECT_EQ(Count(log, "[BaseSDK]Get app id null! type 1(AppInfo::Init)"), 1) << log;
  EXPECT_EQ(Count(log, "[BaseSDK]Get client id null! type 5(AppInfo::Init)"), 1) << log;
  EXPECT_EQ(Count(log, "Error opening file"), 0) << log;
  EXPECT_NE(log.find("[info]"), std::string::npos) << log;
}

TEST_F(Identity, MissingMemberIsTypeZero) {
  WriteConfig("{\"client_id\":\"only\"}");
  Load();
  EXPECT_EQ(ClientId(), "only");
  EXPECT_EQ(AppId(), "");
  EXPECT_EQ(Count(Log(), "Get app id null! type 0(AppInfo::Init)"), 1);
}

TEST_F(Identity, MissingFileIsLoggedAtEveryAskThenLoadedOnceItAppears) {
  Load();
  EXPECT_EQ(AppId(), "");
  EXPECT_EQ(ClientId(), "");
  std::string log = Log();
  EXPECT_EQ(Count(log, "[error] " ), 2) << log;
  EXPECT_EQ(Count(log, "[BaseSDK]Load TessalyConfig failed, Error opening file.2(AppInfo::Init)"), 2) << log;

  WriteConfig("{\"app_id\":\"late\",\"client_id\":\"arrival\"}");
  EXPECT_EQ(AppId(), "late");
  EXPECT_EQ(ClientId(), "arrival");
}

TEST_F(Identity, FilesThatDoNotParseAreTriedAgain) {
  const std::string deep = std::string(1500, '[') + std::string(1500, ']');
  Load();
  int expected = 0;
  for (const std::string& bytes : {std::string(), std::string("not json"), std::string("[\"app_id\"]"),
                                   std::string("\"app_id\""), std::string("{\"app_id\":") + deep + "}",
                                   deep}) {
    SCOPED_TRACE(bytes.substr(0, 20));
    WriteConfig(bytes);
    EXPECT_EQ(AppId(), "");
    EXPECT_EQ(ClientId(), "");
    expected += 2;
    EXPECT_EQ(Count(Log(), "[BaseSDK]Load TessalyConfig failed, data parse error."), expected);
  }
  EXPECT_EQ(Count(Log(), "(AppInfo::Init)"), expected);
  WriteConfig("{\"app_id\":\"fixed\"}");
  EXPECT_EQ(AppId(), "fixed");
}

TEST_F(Identity, ExportBufferRules) {
  WriteConfig("{\"app_id\":\"APP-12\",\"client_id\":\"\"}");
  Load();
  EXPECT_EQ(getAppId_(nullptr, 100), -1);
  EXPECT_EQ(Log().find("AppInfo"), std::string::npos) << "a null buffer loads nothing";

  char buffer[16];
  struct Case { int size; int result; };
  for (const Case& c : {Case{6, 7}, Case{0, 7}, Case{-1, 7}, Case{-2147483647 - 1, 7}}) {
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ(getAppId_(buffer, c.size), c.result) << c.size;
    EXPECT_EQ(buffer[0], 'x') << "nothing written for size " << c.size;
  }
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(getAppId_(buffer, 7), 0);
  EXPECT_STREQ(buffer, "APP-12");

  EXPECT_EQ(getClientId_(buffer, 0), 1);
  EXPECT_EQ(getClientId_(buffer, 1), 0);
  EXPECT_EQ(buffer[0], '\0');
}

TEST_F(Identity, WithoutAFileTheExportsCopyTheEmptyText) {
  Load();
  char buffer[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(getAppId_(buffer, 1), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(getClientId_(buffer, 0), 1);
}

TEST_F(Identity, ConcurrentFirstAsksAllSeeTheFilesIds) {
  WriteConfig("{\"app_id\":\"APP-MT\",\"client_id\":\"CLIENT-MT\"}");
  Load();
  std::vector<std::thread> threads;
  std::vector<std::string> seen(16);
  for (std::size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&, i] { seen[i] = (i % 2 ? Id(getAppId_) : Id(getClientId_)); });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < seen.size(); ++i) EXPECT_EQ(seen[i], i % 2 ? "APP-MT" : "CLIENT-MT");
  EXPECT_EQ(Log().find("AppInfo::Init"), std::string::npos);
}

}  // namespace
}  // namespace tsy
