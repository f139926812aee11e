#include "jet/database/long_value_sweep.h"

#include <algorithm>
#include <array>

#include "jet/base/byte_reader.h"

namespace jet {
namespace {

constexpr uint8_t kInline = 0x80;

}  // namespace

LongValueReader LongValueSweep::Reader() {
  return [this](std::span<const uint8_t> slot) -> Bytes {
    // Inline data, and a header too short to name a row, read as they are.
    if (slot.size() < 12 || (slot[3] & 0xC0) == kInline) return db_.ReadLongValue(slot);
    if (values_.size() == kBatch) Finish();
    const ByteReader header(slot, 0);
    values_.push_back(uint64_t{header.U32(4)} << 32 | header.U32(0));
    return {};
  };
}

void LongValueSweep::Finish() {
  std::sort(values_.begin(), values_.end());
  for (const uint64_t value : values_) {
    // The header as the row holds it: its last four bytes are unused by a
    // value stored outside the row.
    std::array<uint8_t, 12> header{};
    for (int i = 0; i < 4; ++i) {
      header[i] = static_cast<uint8_t>(value >> (8 * i));
      header[4 + i] = static_cast<uint8_t>(value >> (32 + 8 * i));
    }
    db_.ReadLongValue(header);
  }
  values_.clear();
}

}  // namespace jet
