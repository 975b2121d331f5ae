// The process logger through its exports, one process per test.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/paths.h"
#include "platform/process.h"
#include "support/temp_dir.h"
#include "tessaly/logging.h"

namespace fs = std::filesystem;
using tsy::test::ReadFile;

namespace {

const std::string kName = "logging_logger_test";

// Every test runs in its own process, so the logger each one makes is its own; the
// host's common application-data folder is a fresh temporary one.
class Logger : public ::testing::Test {
 protected:
  // On Windows the folder is the machine's own: start each test without old files.
  void SetUp() override {
    for (const std::string& f : {LogFile(), Numbered(1), Numbered(2), Nameless()}) fs::remove(f);
  }
  std::string Numbered(int i) const { return LogFile().substr(0, LogFile().size() - 4) + "." + std::to_string(i) + ".log"; }
  std::string Nameless() const {
    return fs::path(LogFile()).parent_path().string() + tsy::platform::kPathSeparator + ".log";
  }
  std::string LogFile() const {
    const char sep = tsy::platform::kPathSeparator;
    std::string sub = tsy::platform::IsProcessElevated() ? "admin" : "usr";
    return TsyGetLogFilePath() + sep + "Vorlane" + sep + "TESSALY" + sep + "log" + sep + sub + sep + kName + ".log";
  }

  tsy::test::TempDir dir;
  tsy::test::ScopedEnv programData{"TESSALY_PROGRAMDATA", dir.str()};
};

// The local date and time to the second, as the line spells it.
std::string LocalSecond(std::time_t t) {
  std::tm tm = *std::localtime(&t);
  char text[32] = {};
  std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

TEST_F(Logger, WritesTheLineByThePattern) {
  initTsyLog(10, 10);
  const std::time_t before = std::time(nullptr);
  TSYLOGI("BaseSDK", "BaseSDKInit start.(BaseSDKInit)");
  const std::time_t after = std::time(nullptr);
  TSYLOGI("", "no tag");
  FlushTsyLogFile();
  std::string text = ReadFile(LogFile());
  std::regex line(R"((\d{4}-\d\d-\d\d \d\d:\d\d:\d\d),\d{3}\[[1-9]\d*\] \[info\] )" + kName +
                  R"( - \[BaseSDK\]BaseSDKInit start\.\(BaseSDKInit\)\r\n.* - \[\]no tag\r\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(text, m, line)) << text;
  EXPECT_TRUE(m[1].str() == LocalSecond(before) || m[1].str() == LocalSecond(after)) << m[1].str();
}

// The tag reaches the line through the thread that logs it: lines logged at once
// from many threads each carry their own, and none carries one of another line.
TEST_F(Logger, LinesLoggedAtOnceKeepTheirOwnTags) {
  initTsyLog(10, 10);
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const std::string tag = "t" + std::to_string(t);
      for (int i = 0; i < kLines; ++i) TSYLOGI(tag, "from " + tag);
    });
  for (std::thread& thread : threads) thread.join();
  FlushTsyLogFile();
  std::istringstream text(ReadFile(LogFile()));
  const std::regex tagged(R"(.* - \[(t\d)\]from (t\d)\r)");
  int lines = 0;
  for (std::string line; std::getline(text, line); ++lines) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, tagged)) << line;
    EXPECT_EQ(m[1].str(), m[2].str());
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

TEST_F(Logger, LevelsAndPlainText) {
  initTsyLog(10, 10);
  SetTsylogLevel(kName, static_cast<spdlog::level::level_enum>(1));
  TSYLOGD("t", "debug is never written");
  TSYLOGW("t", "braces {} and {0} and %d %s stay");
  TSYLOGE("t", "error");
  std::string text = ReadFile(LogFile());
  EXPECT_EQ(text.find("debug"), std::string::npos);
  EXPECT_NE(text.find("[warning] " + kName + " - [t]braces {} and {0} and %d %s stay\r\n"), std::string::npos);
  EXPECT_NE(text.find("[error] " + kName + " - [t]error\r\n"), std::string::npos);
}

TEST_F(Logger, AnErrorLineFlushesTheLinesBeforeIt) {
  initTsyLog(10, 10);
  TSYLOGI("t", "one");
  TSYLOGI("t", "two");
  TSYLOGI("t", "three");
  EXPECT_EQ(ReadFile(LogFile()), "");
  TSYLOGE("t", "four");
  std::string text = ReadFile(LogFile());
  size_t lines = 0;
  for (size_t p = 0; (p = text.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
  EXPECT_EQ(lines, 4u);
}

TEST_F(Logger, NothingBeforeInitAndALaterInitChangesNothing) {
  TSYLOGE("t", "before any logger");
  FlushTsyLogFile();
  EXPECT_FALSE(fs::exists(LogFile()));
  initTsyLog(10, 10);
  initTsyLog(0, 0);  // a limit of 0 would rotate at every line
  TSYLOGE("t", "a");
  TSYLOGE("t", "b");
  EXPECT_NE(ReadFile(LogFile()).find("[t]a\r\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(Numbered(1)));
}

TEST_F(Logger, LimitZeroRotatesAtEveryLine) {
  initTsyLog(0, 2);
  TSYLOGE("t", "first");
  TSYLOGE("t", "second");
  EXPECT_NE(ReadFile(LogFile()).find("[t]second\r\n"), std::string::npos);
  EXPECT_EQ(ReadFile(LogFile()).find("first"), std::string::npos);
}

TEST_F(Logger, InitProcessLoggerBeforeInitTsyLogMakesNoLogger) {
  // No name yet: the file ".log" is opened but the logger cannot be registered.
  VrLogger::GetInstance()->InitProcessLogger(10, 10);
  TSYLOGE("t", "goes nowhere");
  FlushTsyLogFile();
  EXPECT_FALSE(fs::exists(LogFile()));
  EXPECT_TRUE(fs::exists(Nameless()));
  EXPECT_EQ(ReadFile(Nameless()), "");
}

TEST_F(Logger, SetUpCalledDirectlyWhileInitTsyLogRuns) {
  // A folder where the log file goes: every set-up fails at the open and is
  // tried again, so each call reads the process name the other one writes.
  fs::create_directories(LogFile());
  std::thread direct([] {
    for (int i = 0; i < 3; ++i) VrLogger::GetInstance()->InitProcessLogger(10, 10);
  });
  for (int i = 0; i < 3; ++i) initTsyLog(10, 10);
  direct.join();
  fs::remove(LogFile());
  initTsyLog(10, 10);
  TSYLOGE("t", "after");
  EXPECT_NE(ReadFile(LogFile()).find("[t]after\r\n"), std::string::npos);
}

}  // namespace
