#include "util/crc32.h"

#include <gtest/gtest.h>

#include <span>
#include <string_view>
#include <vector>

namespace util {
namespace {

using Bytes = std::vector<uint8_t>;

// CRC-32 one bit at a time, straight from the polynomial: the reference the
// table-driven one must equal.
uint32_t BitwiseCrc32(std::span<const uint8_t> bytes) {
  uint32_t crc = 0xFFFFFFFFu;
  for (uint8_t b : bytes) {
    crc ^= b;
    for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(Crc32Test, GivesTheKnownCrc32Values) {
  const struct {
    Bytes bytes;
    uint32_t crc;
  } cases[] = {
      {Bytes{}, 0x00000000u},
      {Text("a"), 0xE8B7BE43u},
      {Text("123456789"), 0xCBF43926u},
      {Text("The quick brown fox jumps over the lazy dog"), 0x414FA339u},
      {Bytes(32, 0x00), 0x190A55ADu},
      {Bytes(32, 0xFF), 0xFF6CAB0Bu},
  };
  for (const auto& c : cases) EXPECT_EQ(Crc32(c.bytes), c.crc) << c.bytes.size() << " bytes";
}

// Every length around the 16-byte steps and the 64-byte blocks of the folded
// form, from every start within them, and every split into two pieces
// continued one from the other.
TEST(Crc32Test, EqualsTheBitwiseCrcForEveryLengthStartAndSplit) {
  Bytes data(4096 + 64);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 2654435761u >> 11);
  const std::span<const uint8_t> all(data);
  for (size_t start = 0; start < 16; ++start) {
    for (size_t length : {0,  1,  7,   8,   9,   15,  16,  17,  31,   33,   63,   64,  65,
                          79, 80, 100, 127, 128, 129, 191, 192, 1000, 4095, 4096, 4097}) {
      const std::span<const uint8_t> piece = all.subspan(start, length);
      EXPECT_EQ(Crc32(piece), BitwiseCrc32(piece)) << "start " << start << ", length " << length;
    }
  }
  const std::span<const uint8_t> whole = all.first(200);
  for (size_t split = 0; split <= whole.size(); ++split)
    EXPECT_EQ(Crc32(whole.subspan(split), Crc32(whole.first(split))), BitwiseCrc32(whole))
        << "split at " << split;
}

}  // namespace
}  // namespace util
