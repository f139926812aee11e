/*
 * Checks conversion between UTF-8, UTF-16 and wide strings, including a character that needs a
 * surrogate pair.
 */
#include "util/wide_text.h"

#include <gtest/gtest.h>

namespace util {
namespace {

TEST(WideTextTest, WideStringsAreTheUtf16OfTheText) {
  const std::string utf8 = "\xE6\x97\xA5\xE6\x9C\xAC.mdb \xF0\xA0\xAE\xB7";
  const std::wstring wide = WideFromUtf8(utf8);
  EXPECT_EQ(wide, std::wstring(L"\u65e5\u672c.mdb \U00020BB7"));
  EXPECT_EQ(Utf8FromWide(wide), utf8);
  EXPECT_EQ(ToWide(u"ab"), std::wstring(L"ab"));
  // A lone surrogate has no UTF-8 form and becomes U+FFFD.
  EXPECT_EQ(Utf8FromWide(std::wstring(1, wchar_t{0xD800})), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace util
