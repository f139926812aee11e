#include "tools/dump_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

#include "util/hex.h"

namespace jet_tool {
namespace {

template <typename Float>
void WriteFloat(JsonWriter& out, Float value) {
  if (std::isnan(value)) return out.String(std::string_view("NaN"));
  if (std::isinf(value)) return out.String(std::string_view(value > 0 ? "Infinity" : "-Infinity"));
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  out.Raw(std::string_view(text, static_cast<size_t>(result.ptr - text)));
}

// Writes `value` in decimal, at least `width` digits, and returns the end.
char* PutPadded(char* p, int value, int width) {
  char digits[12];
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  for (auto n = static_cast<int>(result.ptr - digits); n < width; ++n) *p++ = '0';
  for (const char* d = digits; d != result.ptr; ++d) *p++ = *d;
  return p;
}

// "YYYY-MM-DD HH:MM:SS" into `text`, returning its length; 0 for a day number
// that is not a date of the years 100 to 9999, which the engine's conversion
// would turn into its epoch.
size_t FormatDateTime(jet::DateTime value, char (&text)[48]) {
  constexpr double kFirstDay = -657434;  // 0100-01-01
  constexpr double kEndDay = 2958466;    // 10000-01-01
  if (!std::isfinite(value.days) || value.days < kFirstDay || value.days >= kEndDay) return 0;
  const jet::CivilTime civil = jet::ToCivil(value);
  char* p = PutPadded(text, civil.y, 4);
  *p++ = '-';
  p = PutPadded(p, civil.mo, 2);
  *p++ = '-';
  p = PutPadded(p, civil.d, 2);
  *p++ = ' ';
  p = PutPadded(p, civil.h, 2);
  *p++ = ':';
  p = PutPadded(p, civil.mi, 2);
  *p++ = ':';
  p = PutPadded(p, civil.s, 2);
  return static_cast<size_t>(p - text);
}

// Inserts the decimal point `scale` digits from the right, padding with zeros
// so that there is always a digit before it.
std::string PlaceDecimalPoint(std::string digits, unsigned scale, bool negative) {
  if (digits.size() <= scale) digits.insert(0, scale + 1 - digits.size(), '0');
  if (scale > 0) digits.insert(digits.size() - scale, 1, '.');
  if (negative) digits.insert(0, 1, '-');
  return digits;
}

}  // namespace

std::string FormatCurrency(jet::Currency value) {
  const bool negative = value.scaled < 0;
  // Through unsigned so that the most negative value has a magnitude too.
  const uint64_t magnitude = negative ? uint64_t{0} - static_cast<uint64_t>(value.scaled)
                                      : static_cast<uint64_t>(value.scaled);
  return PlaceDecimalPoint(std::to_string(magnitude), 4, negative);
}

std::string FormatNumeric(const jet::Numeric& value) {
  // Long division of the 96-bit magnitude by 10, one decimal digit at a time.
  std::array<uint32_t, 3> words = value.magnitude;
  std::string digits;
  while (words[0] != 0 || words[1] != 0 || words[2] != 0) {
    uint64_t remainder = 0;
    for (int i = 2; i >= 0; --i) {
      const uint64_t current = remainder << 32 | words[i];
      words[i] = static_cast<uint32_t>(current / 10);
      remainder = current % 10;
    }
    digits.push_back(static_cast<char>('0' + remainder));
  }
  const bool is_zero = digits.empty();
  if (is_zero) digits = "0";
  std::string ordered(digits.rbegin(), digits.rend());
  // Access shows a negative zero as plain zero.
  return PlaceDecimalPoint(std::move(ordered), value.scale, value.negative && !is_zero);
}

std::string FormatGuid(const jet::Guid& value) {
  // Stored as Windows writes a GUID in memory: the first three groups are
  // little-endian numbers, the last two a plain run of bytes.
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string out = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    const uint8_t b = value.bytes[static_cast<size_t>(kOrder[i])];
    util::AppendHex(out, std::span(&b, 1), util::HexCase::kUpper);
  }
  out.push_back('}');
  return out;
}

void WriteValue(JsonWriter& out, const jet::Value& value) {
  std::visit(
      [&out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          out.Null();
        } else if constexpr (std::is_same_v<T, bool>) {
          out.Bool(v);
        } else if constexpr (std::is_same_v<T, uint8_t> || std::is_same_v<T, int16_t> ||
                             std::is_same_v<T, int32_t>) {
          out.Int(v);
        } else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>) {
          WriteFloat(out, v);
        } else if constexpr (std::is_same_v<T, jet::Currency>) {
          out.String(FormatCurrency(v));
        } else if constexpr (std::is_same_v<T, jet::DateTime>) {
          char text[48];
          if (const size_t length = FormatDateTime(v, text)) {
            out.String(std::string_view(text, length));
          } else {
            WriteFloat(out, v.days);
          }
        } else if constexpr (std::is_same_v<T, jet::Guid>) {
          out.String(FormatGuid(v));
        } else if constexpr (std::is_same_v<T, jet::Numeric>) {
          out.String(FormatNumeric(v));
        } else if constexpr (std::is_same_v<T, std::u16string>) {
          out.String(std::u16string_view(v));
        } else {
          static_assert(std::is_same_v<T, jet::Bytes>);
          out.String(util::ToHex(v));
        }
      },
      value);
}

RowFormat::RowFormat(const jet::TableDef& table) {
  keys_.reserve(table.columns.size());
  for (const jet::Column& column : table.columns)
    keys_.push_back(JsonWriter::PrepareKey(column.name));
}

void RowFormat::Write(JsonWriter& out, const jet::Row& row) const {
  if (row.values.size() != keys_.size()) {
    throw std::runtime_error("a row holds " + std::to_string(row.values.size()) + " values for " +
                             std::to_string(keys_.size()) + " columns");
  }
  out.BeginObject();
  for (size_t i = 0; i < keys_.size(); ++i) {
    out.PreparedKey(keys_[i]);
    WriteValue(out, row.values[i]);
  }
  out.EndObject();
}

}  // namespace jet_tool
