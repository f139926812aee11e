#include "tools/dump_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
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

// "YYYY-MM-DD HH:MM:SS"; no value for a day number that is not a date of the
// years 100 to 9999, which the engine's conversion would turn into its epoch.
std::optional<std::string> FormatDateTime(jet::DateTime value) {
  constexpr double kFirstDay = -657434;  // 0100-01-01
  constexpr double kEndDay = 2958466;    // 10000-01-01
  if (!std::isfinite(value.days) || value.days < kFirstDay || value.days >= kEndDay) return std::nullopt;
  const jet::CivilTime civil = jet::ToCivil(value);
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", civil.y, civil.mo, civil.d, civil.h,
                civil.mi, civil.s);
  return std::string(text);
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
  const uint64_t magnitude =
      negative ? uint64_t{0} - static_cast<uint64_t>(value.scaled) : static_cast<uint64_t>(value.scaled);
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
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Stored as Windows writes a GUID in memory: the first three groups are
  // little-endian numbers, the last two a plain run of bytes.
  static constexpr int kOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string out = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    const uint8_t b = value.bytes[static_cast<size_t>(kOrder[i])];
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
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
          if (const auto text = FormatDateTime(v)) {
            out.String(*text);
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

void WriteRow(JsonWriter& out, const jet::TableDef& table, const jet::Row& row) {
  if (row.values.size() != table.columns.size()) {
    throw std::runtime_error("a row holds " + std::to_string(row.values.size()) + " values for " +
                             std::to_string(table.columns.size()) + " columns");
  }
  out.BeginObject();
  for (size_t i = 0; i < table.columns.size(); ++i) {
    out.Key(std::u16string_view(table.columns[i].name));
    WriteValue(out, row.values[i]);
  }
  out.EndObject();
}

}  // namespace jet_tool
