/*
 * Turns date and time literals into day counts from 1899-12-30, with the time of day as a
 * fraction, and gives such counts a key that sorts by time. ParseDateLiteral walks the text with
 * one Cursor, fills a CivilTime and passes it to FromCivil only once its ranges are checked,
 * because FromCivil checks nothing itself. Text that doesn't fit yields nullopt.
 */
#include "jet/sql_date.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace jet::sql {
namespace {

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 (the well-known civil-from-days inverse).
int64_t DaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Months count from March, so a leap day falls at the end of the year: 1 March gives 0 and 1
  // January 306.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

constexpr int64_t kEpochFrom1970 = -25569;  // 1899-12-30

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
    // Stopping at five digits keeps v from overflowing; callers reject that count.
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
    if (t.h < 1 || t.h > 12) return false;
    // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
    t.h = t.h % 12 + (pm ? 12 : 0);
  }
  return t.h <= 23 && t.mi <= 59 && t.s <= 59;
}

}  // namespace

DateTime FromCivil(const CivilTime& t) {
  const int64_t day = DaysFromCivil(t.y, t.mo, t.d) - kEpochFrom1970;
  const double fraction = (t.h * 3600.0 + t.mi * 60.0 + t.s) / 86400.0;
  // Before the epoch the fraction is subtracted, since its size alone carries the time: 06:00 on
  // 1899-12-29 is -1.25.
  return DateTime{day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction};
}

double DateOrderKey(DateTime value) {
  if (value.days >= 0 || !std::isfinite(value.days)) return value.days;
  const double day = std::trunc(value.days);
  // Mirrors the fraction back so that later times sort higher: -1.25 becomes -0.75, while -1.75
  // becomes -0.25.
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
  // Both separators must match, so 2024-1/5 is refused.
  if (d2 == 0 || d2 > 2 || !c.Take(sep)) return std::nullopt;
  const int e = c.Number(d3);
  // The digit counts choose the order: 2024-1-5 is year first, 1/5/2024 month first.
  if (d1 == 4 && d3 >= 1 && d3 <= 2) {
    t.y = a, t.mo = b, t.d = e;
  } else if (d1 <= 2 && d3 == 4) {
    t.mo = a, t.d = b, t.y = e;
  } else {
    return std::nullopt;
  }
  // The month is checked before DaysInMonth uses it as an array index.
  if (t.y < 100 || t.mo < 1 || t.mo > 12 || t.d < 1 || t.d > DaysInMonth(t.y, t.mo)) return std::nullopt;
  if (!c.AtEnd()) {
    int dh = 0;
    const int h = c.Number(dh);
    if (dh == 0 || dh > 2 || !ParseTime(c, h, t)) return std::nullopt;
    if (!c.AtEnd()) return std::nullopt;
  }
  return FromCivil(t);
}

}  // namespace jet::sql
