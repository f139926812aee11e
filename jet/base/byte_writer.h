// Little-endian stores into buffers the engine builds: rows, page headers,
// long-value headers. The counterpart of ByteReader. A store outside the
// buffer is a bug in the caller, never a property of a file, so it throws
// std::out_of_range instead of a damaged-file error: it must not silently
// write into a neighbouring page.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <stdexcept>
#include <vector>

#include "util/little_endian.h"

namespace jet {

namespace byte_writer_detail {
template <typename T>
void Store(std::span<uint8_t> out, size_t offset, T value) {
  if (offset > out.size() || sizeof(T) > out.size() - offset)
    throw std::out_of_range("store past the end of a buffer");
  util::StoreLittleEndian(&out[offset], value);
}
template <typename I, typename F>
I Bits(F value) {
  static_assert(sizeof(F) == sizeof(I));
  I raw;
  std::memcpy(&raw, &value, sizeof raw);
  return raw;
}
}  // namespace byte_writer_detail

inline void PutU8(std::span<uint8_t> out, size_t offset, uint8_t v) {
  byte_writer_detail::Store(out, offset, v);
}
inline void PutU16(std::span<uint8_t> out, size_t offset, uint16_t v) {
  byte_writer_detail::Store(out, offset, v);
}
inline void PutU32(std::span<uint8_t> out, size_t offset, uint32_t v) {
  byte_writer_detail::Store(out, offset, v);
}

// Appends to a growing buffer.
using util::AppendU16;
using util::AppendU32;
using util::AppendU64;
inline void AppendF32(std::vector<uint8_t>& out, float v) {
  AppendU32(out, byte_writer_detail::Bits<uint32_t>(v));
}
inline void AppendF64(std::vector<uint8_t>& out, double v) {
  AppendU64(out, byte_writer_detail::Bits<uint64_t>(v));
}

}  // namespace jet
