/*
 * Checks that each byte becomes two lower-case hex digits, leading zero included, and that
 * AppendHex keeps the text already there.
 */
#include "util/hex.h"

#include <gtest/gtest.h>

#include <vector>

namespace util {
namespace {

TEST(HexTest, TwoLowerCaseDigitsABytesInOrder) {
  const std::vector<uint8_t> bytes = {0x00, 0x0A, 0xAB, 0xFF, 0x10};
  EXPECT_EQ(ToHex(bytes), "000aabff10");
  EXPECT_EQ(ToHex({}), "");
  std::string out = "\\u00";
  AppendHex(out, std::span(bytes).subspan(1, 1));
  EXPECT_EQ(out, "\\u000a");
}

}  // namespace
}  // namespace util
