/*
 * Checks that loads, stores and appends of 16, 32 and 64 bits all put the low byte first.
 */
#include "util/little_endian.h"

#include <gtest/gtest.h>

#include <vector>

namespace util {
namespace {

TEST(LittleEndianTest, LowByteFirstInEveryWidth) {
  const uint8_t bytes[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
  EXPECT_EQ(LoadU16(bytes), 0x0201u);
  EXPECT_EQ(LoadU32(bytes), 0x04030201u);
  EXPECT_EQ(LoadU64(bytes), 0x8807060504030201u);
  EXPECT_EQ(LoadU16(bytes + 6), 0x8807u);  // the top bit survives

  uint8_t out[8] = {};
  StoreU64(out, 0x8807060504030201u);
  EXPECT_TRUE(std::equal(out, out + 8, bytes));
  // These two stores cover bytes 0 to 5 only. The 0x07 and 0x88 left from StoreU64 show that
  // neither writes past its width.
  StoreU32(out, 0xAABBCCDDu);
  StoreU16(out + 4, 0xEEFFu);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 8),
            (std::vector<uint8_t>{0xDD, 0xCC, 0xBB, 0xAA, 0xFF, 0xEE, 0x07, 0x88}));

  std::vector<uint8_t> appended;
  AppendU16(appended, 0x0102);
  AppendU32(appended, 0x03040506);
  AppendU64(appended, 0x0708090A0B0C0D0E);
  EXPECT_EQ(appended, (std::vector<uint8_t>{0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x0E, 0x0D, 0x0C,
                                            0x0B, 0x0A, 0x09, 0x08, 0x07}));
}

}  // namespace
}  // namespace util
