// CRC-32 with the zlib polynomial (0xEDB88320, reflected, inverted before
// and after), continued from `crc` so that several pieces check as one:
// Crc32(b, Crc32(a)) is the CRC of a followed by b. The journal's checks are
// made of it, so its values are part of the journal's layout.
#pragma once

#include <cstdint>
#include <span>

namespace util {

uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc = 0);

}  // namespace util
