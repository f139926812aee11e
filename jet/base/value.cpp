#include "jet/base/value.h"

#include <chrono>
#include <cmath>
#include <cstdint>

namespace jet {
namespace {

// Days from 1899-12-30 to 1970-01-01.
constexpr int64_t kEpochToUnixDays = 25569;
// 0100-01-01 and 9999-12-31 in stored days: the range Access accepts.
constexpr double kFirstDay = -657434.0;
constexpr double kLastDay = 2958466.0;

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
  switch (static_cast<ColumnType>(code)) {
    case ColumnType::kBoolean:
    case ColumnType::kByte:
    case ColumnType::kInteger:
    case ColumnType::kLong:
    case ColumnType::kCurrency:
    case ColumnType::kSingle:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
    case ColumnType::kBinary:
    case ColumnType::kText:
    case ColumnType::kOle:
    case ColumnType::kMemo:
    case ColumnType::kGuid:
    case ColumnType::kNumeric: return true;
  }
  return false;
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
  const std::chrono::year_month_day date{
      std::chrono::sys_days(std::chrono::days(day - kEpochToUnixDays))};
  out.y = static_cast<int>(date.year());
  out.mo = static_cast<int>(static_cast<unsigned>(date.month()));
  out.d = static_cast<int>(static_cast<unsigned>(date.day()));
  out.h = static_cast<int>(seconds / 3600);
  out.mi = static_cast<int>(seconds / 60 % 60);
  out.s = static_cast<int>(seconds % 60);
  return out;
}

DateTime FromCivil(const CivilTime& t) {
  // The proleptic Gregorian calendar, as Access counts days.
  const std::chrono::sys_days date{std::chrono::year(t.y) / t.mo / t.d};
  const int64_t day = date.time_since_epoch().count() + kEpochToUnixDays;
  const double fraction = (t.h * 3600.0 + t.mi * 60.0 + t.s) / 86400.0;
  return DateTime{day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction};
}

}  // namespace jet
