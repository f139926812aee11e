// Column types as Jet stores them, and a decoded cell value.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace jet {

// DO NOT CHANGE THESE VALUES: they are the type codes of the file format.
enum class ColumnType : uint8_t {
  kBoolean = 0x01,
  kByte = 0x02,
  kInteger = 0x03,   // 16-bit
  kLong = 0x04,      // 32-bit
  kCurrency = 0x05,  // int64 scaled by 10 000
  kSingle = 0x06,
  kDouble = 0x07,
  kDateTime = 0x08,  // days since 1899-12-30 as a double
  kBinary = 0x09,
  kText = 0x0A,
  kOle = 0x0B,
  kMemo = 0x0C,
  kGuid = 0x0F,
  kNumeric = 0x10,  // "Decimal": precision, scale, sign, 96-bit magnitude
};

// From the table of column types (column_types.h); false, or "UNKNOWN",
// for a type code the engine does not know.
const char* ColumnTypeName(ColumnType type);
bool IsKnownColumnType(uint8_t code);
// Long values live outside the row (MEMO, OLE).
bool IsLongValueType(ColumnType type);
// Text values, with text keys and a code page (TEXT, MEMO).
bool IsTextType(ColumnType type);

struct Currency {
  int64_t scaled = 0;  // value × 10 000
  bool operator==(const Currency&) const = default;
};

struct DateTime {
  double days = 0;  // OLE automation date, as stored
  bool operator==(const DateTime&) const = default;
};

struct Guid {
  std::array<uint8_t, 16> bytes{};  // as stored (Windows GUID byte order)
  bool operator==(const Guid&) const = default;
};

struct Numeric {
  uint8_t precision = 0;
  uint8_t scale = 0;
  bool negative = false;
  std::array<uint32_t, 3> magnitude{};  // little-endian 32-bit words, low first
  bool operator==(const Numeric&) const = default;
};

using Bytes = std::vector<uint8_t>;

// Reads a long value (MEMO / OLE) from the whole column slot (12-byte
// header, then inline data): how row decoding reaches the long values.
using LongValueReader = std::function<Bytes(std::span<const uint8_t> slot)>;

// std::monostate is NULL. Text is UTF-16 (Jet's own character type); Jet 3
// text is converted from the database's code page when read.
using Value = std::variant<std::monostate, bool, uint8_t, int16_t, int32_t, Currency, float, double,
                           DateTime, Guid, Numeric, std::u16string, Bytes>;

inline bool IsNull(const Value& v) { return std::holds_alternative<std::monostate>(v); }

// A date and time of day as a person reads it, to the second.
struct CivilTime {
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
  bool operator==(const CivilTime&) const = default;
};

// Converts a stored DATETIME, rounding to the nearest second. The integer part
// counts days from 1899-12-30; the fraction is the time of day counted forward
// from midnight even for negative days, so -1.25 is 1899-12-29 06:00. Values
// that are not finite, or outside the years 100..9999, give the 1899-12-30 epoch.
CivilTime ToCivil(DateTime value);

// The inverse: the stored value of a civil date and time, the time of day as
// a fraction counted forward from midnight even before 1899-12-30 (so
// 1899-12-29 06:00 is -1.25). The date is taken as valid.
DateTime FromCivil(const CivilTime& t);

}  // namespace jet
