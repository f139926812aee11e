#include "jet/sql/sql_date.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <vector>

namespace jet::sql {
namespace {

// A day the month has, in a year Access accepts. The ranges come first:
// std::chrono keeps only a byte of a month or a day.
bool IsValidDate(int y, int m, int d) {
  if (y < 100 || m < 1 || m > 12 || d < 1 || d > 31) return false;
  return std::chrono::year_month_day(std::chrono::year(y),
                                     std::chrono::month(static_cast<unsigned>(m)),
                                     std::chrono::day(static_cast<unsigned>(d)))
      .ok();
}

// A small cursor over the literal: numbers, single separators, words.
struct Cursor {
  std::u16string_view s;
  size_t i = 0;

  void SkipSpaces() {
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  }
  bool AtEnd() {
    SkipSpaces();
    return i == s.size();
  }
  // Digits as a number; `digits` receives their count (0 when none).
  int Number(int& digits) {
    SkipSpaces();
    int v = 0;
    digits = 0;
    // Five digits are enough to tell a longer number from a four-digit year, and the value stays
    // at most 99999, so it cannot overflow.
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && digits < 5) {
      v = v * 10 + (s[i] - u'0');
      ++i;
      ++digits;
    }
    return v;
  }
  bool Take(char16_t c) {
    SkipSpaces();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  char16_t Peek() {
    SkipSpaces();
    return i < s.size() ? s[i] : u'\0';
  }
};

bool ParseTime(Cursor& c, int first, CivilTime& t) {
  int digits = 0;
  t.h = first;
  if (!c.Take(u':')) return false;
  t.mi = c.Number(digits);
  if (digits != 2 && digits != 1) return false;
  t.s = 0;
  if (c.Take(u':')) {
    t.s = c.Number(digits);
    if (digits != 2 && digits != 1) return false;
  }
  const char16_t p = c.Peek();
  if (p == u'A' || p == u'a' || p == u'P' || p == u'p') {
    const bool pm = p == u'P' || p == u'p';
    ++c.i;
    if (c.i >= c.s.size() || (c.s[c.i] != u'M' && c.s[c.i] != u'm')) return false;
    ++c.i;
    // The range test precedes the conversion, so 0:30 AM and 13:00 PM are refused. Then 12 AM
    // becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    if (t.h < 1 || t.h > 12) return false;
    t.h = t.h % 12 + (pm ? 12 : 0);
  }
  return t.h <= 23 && t.mi <= 59 && t.s <= 59;
}

}  // namespace

double DateOrderKey(DateTime value) {
  // Before day 0 the fraction still counts forward from midnight: -1.75 is later than -1.25, and
  // its key -0.25 is above -0.75. Infinity is returned early because the subtraction would give
  // NaN.
  if (value.days >= 0 || !std::isfinite(value.days)) return value.days;
  const double day = std::trunc(value.days);
  return day + (day - value.days);
}

std::optional<DateTime> ParseDateLiteral(std::u16string_view text) {
  Cursor c{text};
  CivilTime t;
  int d1 = 0, d2 = 0, d3 = 0;
  const int a = c.Number(d1);
  if (d1 == 0) return std::nullopt;
  if (c.Peek() == u':') {
    if (d1 > 2 || !ParseTime(c, a, t)) return std::nullopt;
    return c.AtEnd() ? std::optional<DateTime>(FromCivil(t)) : std::nullopt;
  }
  const char16_t sep = c.Peek();
  if (sep != u'-' && sep != u'/') return std::nullopt;
  c.Take(sep);
  const int b = c.Number(d2);
  if (d2 == 0 || d2 > 2 || !c.Take(sep)) return std::nullopt;
  const int e = c.Number(d3);
  if (d1 == 4 && d3 >= 1 && d3 <= 2) {
    t.y = a, t.mo = b, t.d = e;
  } else if (d1 <= 2 && d3 == 4) {
    t.mo = a, t.d = b, t.y = e;
  } else {
    return std::nullopt;
  }
  if (!IsValidDate(t.y, t.mo, t.d)) return std::nullopt;
  // A space must part day and hour: 2024-1-2 3:04 is read, but 2024-1-23:04 takes 23 as the day
  // and finds no hour.
  if (!c.AtEnd()) {
    int dh = 0;
    const int h = c.Number(dh);
    if (dh == 0 || dh > 2 || !ParseTime(c, h, t)) return std::nullopt;
    if (!c.AtEnd()) return std::nullopt;
  }
  return FromCivil(t);
}

}  // namespace jet::sql
