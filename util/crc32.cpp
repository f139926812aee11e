#include "util/crc32.h"

#include <array>
#include <cstddef>

#include "util/little_endian.h"

namespace util {
namespace {

// Table k gives the CRC of a byte followed by k zero bytes, so that sixteen
// bytes fold in with sixteen independent lookups instead of sixteen steps
// that each wait for the last: the byte-at-a-time values, several times
// faster over the page images the journal checks.
constexpr size_t kCrcSlices = 16;
using CrcTables = std::array<std::array<uint32_t, 256>, kCrcSlices>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  for (size_t k = 1; k < kCrcSlices; ++k)
    for (uint32_t i = 0; i < 256; ++i)
      tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

// The four bytes of `word` (in file order, low byte first) followed by
// `zeros_after` bytes, folded through the tables.
uint32_t FoldWord(uint32_t word, size_t zeros_after) {
  return kCrcTables[zeros_after + 3][word & 0xFF] ^
         kCrcTables[zeros_after + 2][(word >> 8) & 0xFF] ^
         kCrcTables[zeros_after + 1][(word >> 16) & 0xFF] ^ kCrcTables[zeros_after][word >> 24];
}

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  crc = ~crc;
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  for (; n >= kCrcSlices; p += kCrcSlices, n -= kCrcSlices)
    crc = FoldWord(LoadU32(p) ^ crc, 12) ^ FoldWord(LoadU32(p + 4), 8) ^
          FoldWord(LoadU32(p + 8), 4) ^ FoldWord(LoadU32(p + 12), 0);
  for (; n > 0; --n, ++p) crc = kCrcTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

}  // namespace util
