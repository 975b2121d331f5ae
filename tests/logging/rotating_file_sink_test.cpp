#include "logging/rotating_file_sink.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>

#include <cstdio>
#include <filesystem>

#include "support/plant.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using tsy::logging::rotating_file_sink_mt;
using tsy::test::ReadFile;
using tsy::test::WriteFile;

namespace {

// A logger whose lines are the message and CR LF, so sizes are easy to count.
class SinkTest : public ::testing::Test {
 protected:
  std::string Base() const { return (dir / "app.log").string(); }
  std::string Numbered(int i) const { return rotating_file_sink_mt::calc_filename(Base(), i); }

  void Open(std::size_t limit, std::size_t files) {
    sink = std::make_shared<rotating_file_sink_mt>(Base(), limit, files);
    logger = std::make_unique<spdlog::logger>("test", sink);
    logger->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v", spdlog::pattern_time_type::local, "\r\n"));
    logger->flush_on(spdlog::level::info);
  }
  void Line(const std::string& text) { logger->info(spdlog::string_view_t(text)); }

  tsy::test::TempDir dir;
  std::shared_ptr<rotating_file_sink_mt> sink;
  std::unique_ptr<spdlog::logger> logger;
};

TEST_F(SinkTest, NumberedNamesUseTheExtensionSplit) {
  struct Case {
    std::string base;
    std::size_t index;
    std::string name;
  } cases[] = {
      {"ClientApp.log", 0, "ClientApp.log"},
      {"ClientApp.log", 1, "ClientApp.1.log"},
      {"ClientApp.log", 10, "ClientApp.10.log"},
      {"logs/app", 1, "logs/app.1"},
      {"logs/.hidden", 1, "logs/.hidden.1"},
      {"logs/app.", 2, "logs/app..2"},
      {"my.dir/app", 1, "my.dir/app.1"},
  };
  for (const auto& c : cases) EXPECT_EQ(rotating_file_sink_mt::calc_filename(c.base, c.index), c.name) << c.base;
}

TEST_F(SinkTest, ALineThatReachesTheLimitExactlyDoesNotRotate) {
  Open(20, 2);
  Line("12345678");  // 10 bytes with CR LF
  Line("abcdefgh");  // 20: equal to the limit
  EXPECT_FALSE(fs::exists(Numbered(1)));
  Line("next");  // 26 > 20
  EXPECT_EQ(ReadFile(Numbered(1)), "12345678\r\nabcdefgh\r\n");
  EXPECT_EQ(ReadFile(Base()), "next\r\n");
}

TEST_F(SinkTest, LimitZeroGivesOneLinePerFile) {
  Open(0, 10);
  Line("one");
  Line("two");
  Line("three");
  EXPECT_EQ(ReadFile(Base()), "three\r\n");
  EXPECT_EQ(ReadFile(Numbered(1)), "two\r\n");
  EXPECT_EQ(ReadFile(Numbered(2)), "one\r\n");
  // The first line rotated an empty current file into .1, later pushed up to .3.
  EXPECT_EQ(ReadFile(Numbered(3)), "");
  EXPECT_FALSE(fs::exists(Numbered(4)));
}

TEST_F(SinkTest, RotationShiftsFilesAndDropsTheOldest) {
  WriteFile(Base(), "current\r\n");
  WriteFile(Numbered(1), "first\r\n");
  WriteFile(Numbered(2), "second\r\n");
  Open(5, 2);  // the existing length already passes the limit
  Line("new");
  EXPECT_EQ(ReadFile(Base()), "new\r\n");
  EXPECT_EQ(ReadFile(Numbered(1)), "current\r\n");
  EXPECT_EQ(ReadFile(Numbered(2)), "first\r\n");
  EXPECT_FALSE(fs::exists(Numbered(3)));
}

TEST_F(SinkTest, OnlyTheCurrentFileMovesWhenItIsAlone) {
  WriteFile(Base(), "old\r\n");
  Open(6, 10);  // counts the 5 bytes already there and appends
  Line("x");
  EXPECT_EQ(ReadFile(Base()), "x\r\n");
  EXPECT_EQ(ReadFile(Numbered(1)), "old\r\n");
  for (int i = 2; i <= 10; ++i) EXPECT_FALSE(fs::exists(Numbered(i)));
}

TEST_F(SinkTest, AppendsToAnExistingFileBelowTheLimit) {
  WriteFile(Base(), "old\r\n");
  Open(100, 2);
  Line("more");
  EXPECT_EQ(ReadFile(Base()), "old\r\nmore\r\n");
}

TEST_F(SinkTest, NoNumberedFilesEmptiesTheCurrentOne) {
  Open(8, 0);
  Line("first");
  Line("second");
  EXPECT_EQ(ReadFile(Base()), "second\r\n");
  EXPECT_FALSE(fs::exists(Numbered(1)));
}

TEST_F(SinkTest, ALineLongerThanTheLimitIsWrittenWholeAfterARotation) {
  Open(4, 2);
  Line("a");
  Line("longer than four");
  EXPECT_EQ(ReadFile(Base()), "longer than four\r\n");
  Line("b");
  EXPECT_EQ(ReadFile(Base()), "b\r\n");
  EXPECT_EQ(ReadFile(Numbered(1)), "longer than four\r\n");
}

TEST_F(SinkTest, ARenameThatFailsTwiceTruncatesTheCurrentFile) {
  // A non-empty folder in the place of the .1 file can be neither removed nor
  // replaced by a rename.
  fs::create_directories(Numbered(1));
  WriteFile(fs::path(Numbered(1)) / "keep", "x");
  Open(10, 1);
  Line("12345678");
  Line("lost one");  // rotates: the rename fails twice
  EXPECT_EQ(ReadFile(Base()), "lost one\r\n");
  EXPECT_TRUE(fs::is_directory(Numbered(1)));
  Line("go on");
  EXPECT_TRUE(fs::is_directory(Numbered(1)));
  EXPECT_EQ(ReadFile(Base()), "go on\r\n");
}

TEST_F(SinkTest, AfterAFailedReopenLinesAreDroppedQuietly) {
  Open(4, 0);
  int errors = 0;
  logger->set_error_handler([&](const std::string&) { ++errors; });
  // The open file moves away (it is opened shared, deletion included) and a folder
  // takes its name: the reopen after the next rotation cannot succeed.
  fs::rename(Base(), dir / "moved.log");
  fs::create_directory(Base());
  EXPECT_NO_THROW(Line("rotates and fails"));
  EXPECT_EQ(errors, 1);
  EXPECT_NO_THROW(Line("dropped"));
  EXPECT_NO_THROW(logger->flush());
  EXPECT_EQ(errors, 1);
  EXPECT_TRUE(fs::is_directory(Base()));
  EXPECT_EQ(ReadFile(dir / "moved.log"), "");
}

TEST_F(SinkTest, AFileReplacedByALinkBetweenRotationsIsNeverCut) {
  using tsy::test::Plant;
  const std::string big(4096, 'b');
  for (Plant kind : {Plant::kFileLink, Plant::kHardLink}) {
    // With no numbered files the rotation only reopens the name; with a rename
    // that fails twice it reopens it after giving up.
    for (std::size_t files : {0, 1}) {
      SCOPED_TRACE(std::string(tsy::test::PlantName(kind)) + ", " + std::to_string(files) + " numbered");
      for (const auto& e : fs::directory_iterator(dir.path())) fs::remove_all(e.path());
      const std::string victim = (dir / "victim.dat").string();
      WriteFile(victim, big);
      if (files == 1) {
        fs::create_directories(Numbered(1));
        WriteFile(fs::path(Numbered(1)) / "keep", "x");
      }
      Open(10, files);
      int errors = 0;
      logger->set_error_handler([&](const std::string&) { ++errors; });
      Line("12345678");
      // The open file moves away and the link takes its name.
      fs::rename(Base(), dir / "moved.log");
      if (!tsy::test::PlantAt(kind, victim, Base())) {
        std::printf("no %s here: not tried\n", tsy::test::PlantName(kind));
        logger.reset();
        sink.reset();
        continue;
      }
      Line("rotates into the link");
      Line("and again");
      EXPECT_TRUE(ReadFile(victim) == big) << "the victim was cut or written: " << ReadFile(victim).size() << " bytes";
      EXPECT_GE(errors, 1);
      logger.reset();
      sink.reset();
    }
  }
}

}  // namespace
