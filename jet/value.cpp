#include "jet/value.h"

#include <cmath>
#include <cstdint>

namespace jet {
namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kEpochToUnixDays = 25569;
// 0100-01-01 and 9999-12-31 in stored days: the range Access accepts.
constexpr double kFirstDay = -657434.0;
constexpr double kLastDay = 2958466.0;

// Proleptic Gregorian calendar date of a day count from 1970-01-01 (the
// era-based algorithm: 400-year eras of 146097 days).
void CivilFromUnixDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
}

// Days from 1970-01-01 of a proleptic Gregorian date: the inverse of the above.
int64_t UnixDaysFromCivil(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

const char* ColumnTypeName(ColumnType type) {
  switch (type) {
    case ColumnType::kBoolean: return "BOOLEAN";
    case ColumnType::kByte: return "BYTE";
    case ColumnType::kInteger: return "INTEGER";
    case ColumnType::kLong: return "LONG";
    case ColumnType::kCurrency: return "CURRENCY";
    case ColumnType::kSingle: return "SINGLE";
    case ColumnType::kDouble: return "DOUBLE";
    case ColumnType::kDateTime: return "DATETIME";
    case ColumnType::kBinary: return "BINARY";
    case ColumnType::kText: return "TEXT";
    case ColumnType::kOle: return "OLE";
    case ColumnType::kMemo: return "MEMO";
    case ColumnType::kGuid: return "GUID";
    case ColumnType::kNumeric: return "NUMERIC";
  }
  return "UNKNOWN";
}

bool IsKnownColumnType(uint8_t code) {
  return (code >= 0x01 && code <= 0x0C) || code == 0x0F || code == 0x10;
}

CivilTime ToCivil(DateTime value) {
  CivilTime out;
  double v = value.days;
  if (!std::isfinite(v) || v < kFirstDay || v >= kLastDay) return out;
  double whole = std::trunc(v);
  auto day = static_cast<int64_t>(whole);
  auto seconds = static_cast<int64_t>(std::llround(std::fabs(v - whole) * 86400.0));
  // The time runs forward from the day's midnight whatever the sign, so a
  // rounded-up 24:00 is midnight of the next calendar day.
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  CivilFromUnixDays(day - kEpochToUnixDays, out.y, out.mo, out.d);
  out.h = static_cast<int>(seconds / 3600);
  out.mi = static_cast<int>(seconds / 60 % 60);
  out.s = static_cast<int>(seconds % 60);
  return out;
}

DateTime FromCivil(const CivilTime& t) {
  const int64_t day = UnixDaysFromCivil(t.y, t.mo, t.d) + kEpochToUnixDays;
  const double fraction = (t.h * 3600.0 + t.mi * 60.0 + t.s) / 86400.0;
  return DateTime{day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction};
}

}  // namespace jet
