// Exact decimal numbers for SQL literals and for comparing the values of
// integer, Currency and Decimal columns without passing through a double:
// 0.1 compared with a Currency of 0.1000 is equal, always.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace jet::sql {

__extension__ typedef unsigned __int128 Uint128;

// (-1)^negative × magnitude / 10^scale. Zero is never negative.
struct ExactNumber {
  bool negative = false;
  Uint128 magnitude = 0;
  uint8_t scale = 0;  // digits after the decimal point, 0..38
};

// Digits with at most one '.', no sign ("12", "0.50", ".5", "3."). At most
// 38 significant digits; nullopt for anything else.
std::optional<ExactNumber> ParseExactNumber(std::u16string_view text);

ExactNumber ExactFromInteger(int64_t value);
ExactNumber ExactFromScaled(int64_t scaled, uint8_t scale);

std::strong_ordering CompareExact(const ExactNumber& a, const ExactNumber& b);

// The nearest double (correctly rounded).
double ToDouble(const ExactNumber& value);

// "-12.50" with exactly `value.scale` decimals.
std::string ToDecimalText(const ExactNumber& value);

// The value as an integer when it has no fraction and fits; nullopt otherwise.
std::optional<int64_t> ToInteger(const ExactNumber& value);

// The value with exactly `scale` decimals when that loses no digit and the
// magnitude stays below 10^38; nullopt otherwise.
std::optional<ExactNumber> Rescale(const ExactNumber& value, uint8_t scale);

}  // namespace jet::sql
