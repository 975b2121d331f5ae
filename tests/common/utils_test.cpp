#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>

#include "platform/paths.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/tick.h"
#include "sdk/common/utils.h"
#include "sdk/common/utils_internal.h"
#include "sdk/common/utils_os.h"
#include "support/vrid_value.h"

namespace tsy {
namespace {

TEST(VersionAtLeast, JoinsTheDigitsOfTheVersionOnly) {
  struct Case { const char* version; bool expected; };
  for (const Case& c : {Case{"6.2.0.303", true}, Case{"5.3.0.300", true}, Case{"5.3.0.299", false},
                        Case{"", false}, Case{"10.0.0.1", false}, Case{"abc", false}}) {
    EXPECT_EQ(VersionAtLeast(c.version, "530300"), c.expected) << c.version;
  }
  // The minimum keeps its dots, so only its leading digits count.
  EXPECT_TRUE(VersionAtLeast("6", "5.3"));
}

TEST(PrefixLess, ComparesTheFirstNBytesUnsigned) {
  EXPECT_TRUE(PrefixLess("6.1.9.999", "6.2.0.300", 5));
  EXPECT_FALSE(PrefixLess("6.2.0.100", "6.2.0.300", 5));
  EXPECT_TRUE(PrefixLess("10.0.0.0", "6.2.0.300", 5));
  EXPECT_TRUE(PrefixLess("6.2", "6.2.0.300", 5));   // its NUL orders first
  EXPECT_FALSE(PrefixLess("6.2", "6.2", 5));         // equal texts, nothing read past them
  EXPECT_FALSE(PrefixLess("\xff", "a", 1) );         // unsigned: 0xFF orders last
  EXPECT_FALSE(PrefixLess("a", "b", 0));
}

TEST(MakeRandomId, JoinsTheNineBytesAndKeepsNineDigits) {
  struct Case { unsigned char bytes[9]; int expected; };
  const Case cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{255, 255, 255, 255, 255, 255, 255, 255, 255}, 255255255},
      {{1, 2, 3, 4, 5, 6, 7, 8, 9}, 123456789},
      {{12, 0, 255, 7, 100, 3, 45, 9, 200}, 120255710},
      {{0, 0, 7, 0, 0, 0, 0, 0, 0}, 7000000},  // "007000000": leading zeros vanish
  };
  for (const Case& c : cases) EXPECT_EQ(detail::JoinRandomBytes(c.bytes), c.expected);
}

TEST(MakeRandomId, DrawsFromTheSystemGenerator) {
  unsigned char a[9] = {}, b[9] = {};
  ASSERT_TRUE(platform::CryptoRandomBytes(a, sizeof(a)));
  ASSERT_TRUE(platform::CryptoRandomBytes(b, sizeof(b)));
  EXPECT_NE(std::memcmp(a, b, sizeof(a)), 0);
  int first = MakeRandomId(), second = MakeRandomId();
  EXPECT_GE(first, 0);
  EXPECT_LE(first, 999999999);
  EXPECT_NE(first, second);
}

TEST(TextTests, ContainsText) {
  EXPECT_TRUE(ContainsText("", ""));
  EXPECT_TRUE(ContainsText("abc", ""));
  EXPECT_TRUE(ContainsText("{\"a\":\"apiLevel\"}", "\"apiLevel\""));
  EXPECT_FALSE(ContainsText("ab", "abc"));
  EXPECT_FALSE(ContainsText("Version", "version"));
}

TEST(TextTests, IntegerTexts) {
  struct Case { const char* text; bool integer; bool nonNegative; };
  for (const Case& c : {Case{"", false, false}, Case{"-", false, false}, Case{"-5", true, false},
                        Case{"5-", false, false}, Case{"+5", false, false}, Case{"007", true, true},
                        Case{" 5", false, false}, Case{"-0", true, true}, Case{"-1", true, false},
                        Case{"0", true, true}, Case{"1.5", false, false}}) {
    EXPECT_EQ(IsIntegerText(c.text), c.integer) << '"' << c.text << '"';
    EXPECT_EQ(IsNonNegativeIntegerText(c.text), c.nonNegative) << '"' << c.text << '"';
  }
  EXPECT_EQ(IntToString(-42), "-42");
  EXPECT_EQ(IntToString(1234567), "1234567");
}

TEST(MemsetS, ResultTable) {
  unsigned char buffer[12];
  std::memset(buffer, 'x', sizeof(buffer));
  EXPECT_EQ(memset_s(buffer, 0, 0, 0), 0);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(memset_s(buffer, 0, 0, 1), 34);
  EXPECT_EQ(buffer[0], 'x');
  EXPECT_EQ(memset_s(buffer, 10, 0, 11), 162);
  EXPECT_EQ(buffer[9], 0);
  EXPECT_EQ(buffer[10], 'x');
  EXPECT_EQ(memset_s(nullptr, 10, 0, 5), 22);
  EXPECT_EQ(memset_s(buffer, 0x80000000u, 0, 1), 34);
  EXPECT_EQ(memset_s(buffer, 10, 'y', 4), 0);
  EXPECT_EQ(buffer[3], 'y');
  EXPECT_EQ(buffer[4], 0);
}

TEST(Ticks, TimeOutIsStrictlyAfterTheLimitAcrossTheWrap) {
  struct Case { uint32_t start, limit, now; bool timedOut; };
  for (const Case& c : {Case{1000, 500, 1500, false}, Case{1000, 500, 1501, true},
                        Case{0xFFFFFF00u, 0x200, 0x100, false},  // 0x200 passed
                        Case{0xFFFFFF00u, 0x200, 0x101, true}, Case{0xFFFFFFFFu, 0, 0, true},
                        Case{5, 0, 5, false}}) {
    EXPECT_EQ(detail::IsTimedOutAt(c.start, c.limit, c.now), c.timedOut)
        << c.start << " " << c.limit << " " << c.now;
  }
  EXPECT_EQ(detail::TicksBetween(0xFFFFFFF0u, 0x10), 0x20u);
}

#if defined(TSY_TEST_CLOCK)
extern "C" void tsy_test_clock_advance(uint32_t ms);

TEST(Ticks, FollowTheTickCount) {
  uint32_t start = platform::TickCount();
  tsy_test_clock_advance(30001);
  EXPECT_TRUE(IsTimedOut(start, 30000));
  EXPECT_FALSE(IsTimedOut(start, 3600000));
  EXPECT_GE(TicksSince(start), 30001u);
}
#endif

TEST(HostExe, NameAndFolderOfThisProgram) {
  std::string image;
  ASSERT_TRUE(platform::QueryProcessImagePath(image));
  std::filesystem::path path(image);
  EXPECT_EQ(GetHostExeName(), path.stem().string());
  EXPECT_EQ(GetHostExeDir(), path.parent_path().string() + platform::kPathSeparator);
}

TEST(HostExe, SplitKeepsLongPartsWhole) {
  const std::string sep(1, platform::kPathSeparator);
  detail::PathParts parts = detail::SplitPath("C:" + sep + "Program Files" + sep + "App" + sep + "app.exe");
  EXPECT_EQ(parts.drive, "C:");
  EXPECT_EQ(parts.dir, sep + "Program Files" + sep + "App" + sep);
  EXPECT_EQ(parts.fname, "app");
  EXPECT_EQ(parts.ext, ".exe");
  EXPECT_TRUE(parts.fits);

  const std::string longDir = sep + std::string(120, 'd') + sep;
  parts = detail::SplitPath(longDir + "a_rather_long_program_name.tar.gz");
  EXPECT_FALSE(parts.fits);
  EXPECT_EQ(parts.drive, "");
  EXPECT_EQ(parts.dir, longDir);
  EXPECT_EQ(parts.fname, "a_rather_long_program_name.tar");
  EXPECT_EQ(parts.ext, ".gz");

  parts = detail::SplitPath("plain");
  EXPECT_EQ(parts.dir, "");
  EXPECT_EQ(parts.fname, "plain");
  EXPECT_EQ(parts.ext, "");
  EXPECT_TRUE(detail::SplitPath(sep + std::string(97, 'd') + sep + std::string(19, 'n')).fits);
  EXPECT_FALSE(detail::SplitPath(sep + std::string(98, 'd') + sep + std::string(19, 'n')).fits);
}

TEST(MakeTransactionId, FirstSecondLocalTimeAndRandom) {
  std::string id = MakeTransactionId("APP", "Framework.MXReport");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(id, m, std::regex("APPFramework\\.MXReport(\\d{14})(\\d{1,9})"))) << id;
  std::tm local{};
  ASSERT_TRUE(platform::LocalTimeNow(local));
  EXPECT_EQ(m[1].str().substr(0, 4), std::to_string(local.tm_year + 1900));
  EXPECT_TRUE(m[2].str() == "0" || m[2].str()[0] != '0') << "no leading zeros: " << m[2];
  EXPECT_TRUE(std::regex_match(MakeTransactionId("", ""), std::regex("\\d{15,23}")));
}

// Sizes count the stored bytes, the string's NUL included, as the registry keeps them.
TEST(ReadVridRegValue, ReadsValuesOfUpTo254Bytes) {
  test::VridValues values;
  const std::string text253(253, 'v');
  ASSERT_TRUE(values.Write("Version", std::string("6.2.0.300", 10)));
  ASSERT_TRUE(values.Write("Fits", text253 + '\0'));                   // 254 bytes
  ASSERT_TRUE(values.Write("TooLong", std::string(254, 'w') + '\0'));  // 255 bytes

  std::string out = "unchanged";
  ReadVridRegValue("Version", out);
  EXPECT_EQ(out, "6.2.0.300");
  out.clear();
  ReadVridRegValue("Fits", out);
  EXPECT_EQ(out, text253);
  out = "unchanged";
  ReadVridRegValue("TooLong", out);
  EXPECT_EQ(out, "unchanged");
  ReadVridRegValue("Missing", out);
  EXPECT_EQ(out, "unchanged");
}

TEST(ReadVridRegValue, TextEndsAtTheFirstNul) {
  const unsigned char bytes[] = {'5', '.', '3', 0, 'x'};
  EXPECT_EQ(detail::VridValueText(bytes, sizeof(bytes)), "5.3");
  EXPECT_EQ(detail::VridValueText(bytes, 2), "5.");
}

}  // namespace
}  // namespace tsy
