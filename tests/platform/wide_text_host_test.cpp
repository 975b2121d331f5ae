#include <gtest/gtest.h>

#include <string>

#include "platform/wide_text_host.h"

namespace tsy::platform {
namespace {

TEST(WideText, Utf8ToWideKeepsScalarValuesAndReplacesEveryMalformedByte) {
  const struct {
    const char* what;
    std::string utf8;
    std::wstring wide;
  } cases[] = {
      {"ascii", "a/b", L"a/b"},
      {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", L"\u00E9\u20AC\U0001F600"},
      {"the edges", "\xC2\x80\xEF\xBF\xBF\xF4\x8F\xBF\xBF", L"\u0080\uFFFF\U0010FFFF"},
      {"overlong NUL", "\xC0\x80", L"\uFFFD\uFFFD"},
      {"overlong slash, three bytes", "\xE0\x80\xAF", L"\uFFFD\uFFFD\uFFFD"},
      {"overlong, four bytes", "\xF0\x8F\xBF\xBF", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", L"\uFFFD\uFFFD\uFFFD"},
      {"last surrogate", "\xED\xBF\xBF", L"\uFFFD\uFFFD\uFFFD"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"lead byte F5", "\xF5\x80\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},
      {"cut short at the end", "a\xE2\x82", L"a\uFFFD\uFFFD"},
      {"lone continuation", "\x80x", L"\uFFFDx"},
      {"bad continuation", "\xC3(", L"\uFFFD("},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.what;
}

}  // namespace
}  // namespace tsy::platform
