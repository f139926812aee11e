#include "util/crc32.h"

#include <array>
#include <cstddef>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define UTIL_CRC32_CLMUL 1
#endif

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

// The CRC register (not inverted) after `n` bytes at `p`, by the tables.
uint32_t CrcByTables(const uint8_t* p, size_t n, uint32_t crc) {
  for (; n >= kCrcSlices; p += kCrcSlices, n -= kCrcSlices)
    crc = FoldWord(LoadU32(p) ^ crc, 12) ^ FoldWord(LoadU32(p + 4), 8) ^
          FoldWord(LoadU32(p + 8), 4) ^ FoldWord(LoadU32(p + 12), 0);
  for (; n > 0; --n, ++p) crc = kCrcTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return crc;
}

#ifdef UTIL_CRC32_CLMUL
// Folding with carry-less multiplication (Intel, "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction", 2009): four 128-bit
// lanes take 64 bytes a step, each lane multiplied forward by x^(512+-32)
// modulo the polynomial and added to the next 64 bytes; the lanes are then
// folded into one, brought down to 64 and to 32 bits, and reduced by
// Barrett's method. The constants are those powers of x modulo the
// polynomial, bit-reflected as the CRC is. Several times the tables' speed
// on the 4 KB page images the journal checks.
constexpr uint64_t kFold4[2] = {0x154442bd4, 0x1c6e41596};    // x^(4*128+32), x^(4*128-32)
constexpr uint64_t kFold1[2] = {0x1751997d0, 0x0ccaa009e};    // x^(128+32), x^(128-32)
constexpr uint64_t kFold64 = 0x163cd6124;                     // x^64
constexpr uint64_t kBarrett[2] = {0x1db710641, 0x1f7011641};  // P(x), floor(x^64 / P(x))

__attribute__((target("pclmul,sse4.1"))) __m128i FoldLane(__m128i lane, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
      next);
}

// `n` is at least 64 and a multiple of 16.
__attribute__((target("pclmul,sse4.1"))) uint32_t CrcByClmul(const uint8_t* p, size_t n,
                                                             uint32_t crc) {
  auto load = [](const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  __m128i x0 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x1 = load(p + 16);
  __m128i x2 = load(p + 32);
  __m128i x3 = load(p + 48);
  p += 64;
  n -= 64;
  const __m128i fold4 =
      _mm_set_epi64x(static_cast<long long>(kFold4[1]), static_cast<long long>(kFold4[0]));
  for (; n >= 64; p += 64, n -= 64) {
    x0 = FoldLane(x0, fold4, load(p));
    x1 = FoldLane(x1, fold4, load(p + 16));
    x2 = FoldLane(x2, fold4, load(p + 32));
    x3 = FoldLane(x3, fold4, load(p + 48));
  }
  const __m128i fold1 =
      _mm_set_epi64x(static_cast<long long>(kFold1[1]), static_cast<long long>(kFold1[0]));
  __m128i x = FoldLane(x0, fold1, x1);
  x = FoldLane(x, fold1, x2);
  x = FoldLane(x, fold1, x3);
  for (; n >= 16; p += 16, n -= 16) x = FoldLane(x, fold1, load(p));

  // 128 bits to 64: the low half times x^(128-32), added to the high half.
  const __m128i low32s = _mm_setr_epi32(-1, 0, -1, 0);
  x = _mm_xor_si128(_mm_srli_si128(x, 8), _mm_clmulepi64_si128(x, fold1, 0x10));
  // 64 bits to 32 more: the low 32 bits times x^64, added to the rest.
  const __m128i fold64 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  x = _mm_xor_si128(_mm_srli_si128(x, 4),
                    _mm_clmulepi64_si128(_mm_and_si128(x, low32s), fold64, 0x00));
  // Barrett reduction to the 32-bit remainder.
  const __m128i barrett =
      _mm_set_epi64x(static_cast<long long>(kBarrett[1]), static_cast<long long>(kBarrett[0]));
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32s), barrett, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32s), barrett, 0x00);
  return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x, t), 1));
}

bool HasClmul() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}
#endif

}  // namespace

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  crc = ~crc;
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
#ifdef UTIL_CRC32_CLMUL
  if (n >= 64 && HasClmul()) {
    const size_t folded = n & ~size_t{15};
    crc = CrcByClmul(p, folded, crc);
    p += folded;
    n -= folded;
  }
#endif
  return ~CrcByTables(p, n, crc);
}

}  // namespace util
