#include "jet/sql/sql_number.h"

#include <cstdlib>

namespace jet::sql {
namespace {

constexpr int kMaxDigits = 38;

// n must be within 0 to 38; one more step would overflow.
Uint128 PowerOfTen(int n) {
  Uint128 p = 1;
  for (int i = 0; i < n; ++i) p *= 10;
  return p;
}

ExactNumber Normalized(ExactNumber n) {
  if (n.magnitude == 0) n.negative = false;
  return n;
}

// Zero has no digits by this count, so Rescale can give it any scale up to 38.
int CountDigits(Uint128 v) {
  int digits = 0;
  while (v != 0) {
    v /= 10;
    ++digits;
  }
  return digits;
}

std::strong_ordering CompareMagnitudes(const ExactNumber& a, const ExactNumber& b) {
  // Integer parts first, then the fractions brought to a common scale: both
  // steps stay below 10^38, so nothing overflows.
  const Uint128 pa = PowerOfTen(a.scale), pb = PowerOfTen(b.scale);
  const Uint128 ia = a.magnitude / pa, ib = b.magnitude / pb;
  if (ia != ib) return ia < ib ? std::strong_ordering::less : std::strong_ordering::greater;
  const int common = a.scale > b.scale ? a.scale : b.scale;
  // For 0.5 and 0.50 the common scale is 2: 5 becomes 50 and equals the other fraction.
  const Uint128 fa = (a.magnitude % pa) * PowerOfTen(common - a.scale);
  const Uint128 fb = (b.magnitude % pb) * PowerOfTen(common - b.scale);
  if (fa != fb) return fa < fb ? std::strong_ordering::less : std::strong_ordering::greater;
  return std::strong_ordering::equal;
}

}  // namespace

std::optional<ExactNumber> ParseExactNumber(std::u16string_view text) {
  ExactNumber n;
  bool point = false;
  bool any_digit = false;
  int significant = 0;
  for (char16_t c : text) {
    if (c == u'.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (c < u'0' || c > u'9') return std::nullopt;
    any_digit = true;
    // Leading zeros do not count as significant, so "0.05" has one significant digit, yet its
    // magnitude is 5 and its scale 2.
    if (n.magnitude != 0 || c != u'0') ++significant;
    if (significant > kMaxDigits) return std::nullopt;
    n.magnitude = n.magnitude * 10 + static_cast<unsigned>(c - u'0');
    if (point) {
      // Zeros after the point raise the scale without being significant, so the scale needs its
      // own limit.
      if (n.scale == kMaxDigits) return std::nullopt;
      ++n.scale;
    }
  }
  if (!any_digit) return std::nullopt;
  return n;
}

ExactNumber ExactFromInteger(int64_t value) { return ExactFromScaled(value, 0); }

ExactNumber ExactFromScaled(int64_t scaled, uint8_t scale) {
  ExactNumber n;
  n.negative = scaled < 0;
  // Negate in unsigned arithmetic so that INT64_MIN is exact.
  const uint64_t raw = static_cast<uint64_t>(scaled);
  n.magnitude = n.negative ? static_cast<Uint128>(~raw + 1) : static_cast<Uint128>(raw);
  n.scale = scale;
  return Normalized(n);
}

std::strong_ordering CompareExact(const ExactNumber& a0, const ExactNumber& b0) {
  const ExactNumber a = Normalized(a0), b = Normalized(b0);
  if (a.negative != b.negative)
    return a.negative ? std::strong_ordering::less : std::strong_ordering::greater;
  const std::strong_ordering m = CompareMagnitudes(a, b);
  if (!a.negative) return m;
  return 0 <=> m;  // both negative: the larger magnitude is the smaller number
}

// Pads with zeros until a digit stands before the point: magnitude 5 with scale 2 goes from "5" to
// "005" to "0.05".
std::string ToDecimalText(const ExactNumber& value) {
  std::string digits;
  Uint128 m = value.magnitude;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m != 0);
  while (digits.size() <= value.scale) digits.insert(digits.begin(), '0');
  if (value.scale > 0) digits.insert(digits.end() - value.scale, '.');
  if (value.negative && value.magnitude != 0) digits.insert(digits.begin(), '-');
  return digits;
}

double ToDouble(const ExactNumber& value) {
  // strtod rounds correctly, which dividing by a power of ten would not.
  const std::string text = ToDecimalText(value);
  return std::strtod(text.c_str(), nullptr);
}

std::optional<int64_t> ToInteger(const ExactNumber& value) {
  const Uint128 p = PowerOfTen(value.scale);
  if (value.magnitude % p != 0) return std::nullopt;
  const Uint128 whole = value.magnitude / p;
  // The negative side reaches one further: -2^63 fits in int64_t, 2^63 does not.
  const Uint128 limit =
      value.negative ? (static_cast<Uint128>(1) << 63) : (static_cast<Uint128>(1) << 63) - 1;
  if (whole > limit) return std::nullopt;
  if (value.negative) return static_cast<int64_t>(~static_cast<uint64_t>(whole) + 1);
  return static_cast<int64_t>(whole);
}

// Going from 1.50 to one decimal divides 150 by 10 and gives 15; 1.55 leaves a remainder and is
// refused rather than rounded.
std::optional<ExactNumber> Rescale(const ExactNumber& value, uint8_t scale) {
  ExactNumber n = value;
  if (scale < value.scale) {
    const Uint128 p = PowerOfTen(value.scale - scale);
    if (n.magnitude % p != 0) return std::nullopt;
    n.magnitude /= p;
  } else if (scale > value.scale) {
    // The digits are counted before multiplying, since a product that had already wrapped could
    // not be recognised.
    if (CountDigits(n.magnitude) + (scale - value.scale) > kMaxDigits) return std::nullopt;
    n.magnitude *= PowerOfTen(scale - value.scale);
  }
  n.scale = scale;
  return Normalized(n);
}

}  // namespace jet::sql
