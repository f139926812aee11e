#include "util/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace util {
namespace {

TEST(Utf8Test, EncodesEveryLengthAndPairsSurrogates) {
  const struct {
    std::u16string utf16;
    std::string utf8;
  } cases[] = {
      {u"", ""},
      {u"abc", "abc"},
      {u"\u00e9", "\xC3\xA9"},
      {u"\u65e5\u672c", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {u"\U00020BB7", "\xF0\xA0\xAE\xB7"},
      {std::u16string(1, char16_t{0xD800}), "\xEF\xBF\xBD"},  // a lone high surrogate
      {std::u16string(1, char16_t{0xDC00}) + u"a",
       "\xEF\xBF\xBD"
       "a"},  // a lone low one
      {std::u16string{char16_t{0xD800}, char16_t{0xD800}, char16_t{0xDC00}},
       "\xEF\xBF\xBD\xF0\x90\x80\x80"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8) << c.utf8;
    std::string appended = "x";
    AppendUtf8(appended, c.utf16);
    EXPECT_EQ(appended, "x" + c.utf8);
  }
}

TEST(Utf8Test, WellFormedTextDecodesTheSameBothWays) {
  for (const std::u16string& text : {std::u16string(u"pass;word\"1"),
                                     std::u16string(u"\u00e9\u65e5\U00020BB7"), std::u16string()}) {
    EXPECT_EQ(FromUtf8(ToUtf8(text)), text);
    EXPECT_EQ(ParseUtf8(ToUtf8(text)), text);
  }
}

// Each byte that does not start a well-formed sequence: refused by the strict
// decoder, one U+FFFD from the lenient one, which goes on with the next byte.
TEST(Utf8Test, IllFormedTextIsRefusedOrReplacedByteByByte) {
  const struct {
    std::string utf8;
    std::u16string lenient;
  } cases[] = {
      {"\xff", u"\uFFFD"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong NUL
      {"\xE3\x81", u"\uFFFD\uFFFD"},                      // cut off
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"a\x80"
       "b",
       u"a\uFFFD"
       "b"},  // a stray continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseUtf8(c.utf8)) << c.utf8;
    EXPECT_EQ(FromUtf8(c.utf8), c.lenient) << c.utf8;
  }
}

}  // namespace
}  // namespace util
