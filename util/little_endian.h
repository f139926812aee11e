// Little-endian fields in byte buffers, the byte order of every number in a
// Jet file and in the journal. Unchecked: the caller knows the bytes are
// there (jet/base/byte_reader.h and jet/base/byte_writer.h check them for the engine).
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace util {

template <std::unsigned_integral T>
constexpr T LoadLittleEndian(const uint8_t* p) {
  T value = 0;
  for (size_t i = sizeof(T); i-- > 0;) value = static_cast<T>(value << 8 | p[i]);
  return value;
}

template <std::unsigned_integral T>
constexpr void StoreLittleEndian(uint8_t* p, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

template <std::unsigned_integral T>
void AppendLittleEndian(std::vector<uint8_t>& out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

constexpr uint16_t LoadU16(const uint8_t* p) { return LoadLittleEndian<uint16_t>(p); }
constexpr uint32_t LoadU32(const uint8_t* p) { return LoadLittleEndian<uint32_t>(p); }
constexpr uint64_t LoadU64(const uint8_t* p) { return LoadLittleEndian<uint64_t>(p); }
constexpr void StoreU16(uint8_t* p, uint16_t v) { StoreLittleEndian(p, v); }
constexpr void StoreU32(uint8_t* p, uint32_t v) { StoreLittleEndian(p, v); }
constexpr void StoreU64(uint8_t* p, uint64_t v) { StoreLittleEndian(p, v); }
inline void AppendU16(std::vector<uint8_t>& out, uint16_t v) { AppendLittleEndian(out, v); }
inline void AppendU32(std::vector<uint8_t>& out, uint32_t v) { AppendLittleEndian(out, v); }
inline void AppendU64(std::vector<uint8_t>& out, uint64_t v) { AppendLittleEndian(out, v); }

}  // namespace util
