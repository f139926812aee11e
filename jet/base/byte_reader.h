// Bounds-checked little-endian reads from a page, or from a buffer put
// together from pages. Every field the engine takes from a file goes through
// here, so that an offset or a length that points outside the bytes at hand
// becomes Error(kDamaged) naming the page, never a read past a buffer.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "jet/base/error.h"
#include "util/little_endian.h"

namespace jet {

class ByteReader {
 public:
  // `page` names the structure's (first) page in error messages.
  ByteReader(std::span<const uint8_t> data, uint32_t page) : data_(data), page_(page) {}

  size_t size() const { return data_.size(); }
  uint32_t page() const { return page_; }
  std::span<const uint8_t> data() const { return data_; }

  // True when [offset, offset + length) lies inside the data.
  bool Has(size_t offset, size_t length) const {
    return offset <= data_.size() && length <= data_.size() - offset;
  }

  uint8_t U8(size_t offset) const { return Bytes(offset, 1)[0]; }
  uint16_t U16(size_t offset) const { return Load<uint16_t>(offset); }
  uint32_t U32(size_t offset) const { return Load<uint32_t>(offset); }
  uint64_t U64(size_t offset) const { return Load<uint64_t>(offset); }
  int16_t I16(size_t offset) const { return static_cast<int16_t>(U16(offset)); }
  int32_t I32(size_t offset) const { return static_cast<int32_t>(U32(offset)); }
  int64_t I64(size_t offset) const { return static_cast<int64_t>(U64(offset)); }
  float F32(size_t offset) const { return Bits<float>(U32(offset)); }
  double F64(size_t offset) const { return Bits<double>(U64(offset)); }

  std::span<const uint8_t> Bytes(size_t offset, size_t length) const {
    if (!Has(offset, length)) ThrowPastEnd(offset, length);
    return data_.subspan(offset, length);
  }

 private:
  // Out of line, so that the check above stays small enough to inline.
  [[noreturn]] void ThrowPastEnd(size_t offset, size_t length) const;

  template <typename T>
  T Load(size_t offset) const {
    return util::LoadLittleEndian<T>(Bytes(offset, sizeof(T)).data());
  }
  template <typename F, typename I>
  static F Bits(I raw) {
    static_assert(sizeof(F) == sizeof(I));
    F value;
    std::memcpy(&value, &raw, sizeof value);
    return value;
  }

  std::span<const uint8_t> data_;
  uint32_t page_;
};

}  // namespace jet
