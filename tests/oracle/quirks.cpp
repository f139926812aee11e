#include "tests/oracle/quirks.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace oracle {
namespace {

bool IsText(const ColumnInfo& column) { return column.type == "text" || column.type == "memo"; }

// mdbtools writes an empty Text or Memo value exactly like NULL (an empty,
// unquoted field).
bool MdbToolsEmptyAsNull(const ColumnInfo& column, const Cell& ours, const Cell& theirs) {
  return IsText(column) && ours && ours->empty() && !theirs;
}

// mdbtools converts UTF-16 to UTF-8 one code unit at a time and prints each
// half of a surrogate pair as "?".
bool MdbToolsSurrogatesAsQuestionMarks(const ColumnInfo& column, const Cell& ours,
                                       const Cell& theirs) {
  if (!IsText(column) || !ours || !theirs) return false;
  std::string expected;
  bool any = false;
  for (size_t i = 0; i < ours->size(); ++i) {
    if ((static_cast<unsigned char>((*ours)[i]) & 0xF8) == 0xF0 && i + 3 < ours->size()) {
      expected += "??";
      i += 3;
      any = true;
    } else {
      expected.push_back((*ours)[i]);
    }
  }
  return any && expected == *theirs;
}

// mdbtools goes through the C library's struct tm with a day count that does
// not handle the years before 1900: such dates come out wrong.
bool MdbToolsDateBefore1900(const ColumnInfo& column, const Cell& ours, const Cell& theirs) {
  return column.type == "datetime" && ours && theirs && *ours < "1900-01-01";
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  const std::chrono::sys_days day{std::chrono::year(static_cast<int>(y)) / std::chrono::month(m) /
                                  std::chrono::day(d)};
  return day.time_since_epoch().count();
}

std::string CivilText(int64_t seconds_since_1970) {
  const std::chrono::sys_seconds moment{std::chrono::seconds(seconds_since_1970)};
  const auto day = std::chrono::floor<std::chrono::days>(moment);
  const std::chrono::year_month_day date{day};
  const std::chrono::hh_mm_ss time{moment - day};
  char text[96];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<long long>(time.hours().count()),
                static_cast<long long>(time.minutes().count()),
                static_cast<long long>(time.seconds().count()));
  return text;
}

// Access stores a moment before 1899-12-30 as a negative day number whose
// fraction is the time counted forward from midnight (-1.25 = 1899-12-29
// 06:00). mdb-reader reads the number as a plain negative offset, so it goes
// back from midnight instead: it prints our date's midnight minus our time.
bool MdbReaderNegativeDateWithTime(const ColumnInfo& column, const Cell& ours, const Cell& theirs) {
  if (column.type != "datetime" || !ours || !theirs || *ours >= "1899-12-30") return false;
  long long y = 0;
  unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
  if (std::sscanf(ours->c_str(), "%lld-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6)
    return false;
  const int64_t time = h * 3600 + mi * 60 + s;
  if (time == 0) return false;
  const int64_t midnight = DaysFromCivil(y, mo, d) * 86400;
  return CivilText(midnight - time) == *theirs;
}

std::u32string CodePoints(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      cp = cp << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    out.push_back(cp);
    i += length;
  }
  return out;
}

// Code page 1252 leaves five bytes undefined. Where a Jet 3 text holds one,
// mdbtools prints "?" and mdb-reader U+FFFD; our reader gives either the C1
// control Windows maps the byte to or U+FFFD.
bool UndefinedCodePageByte(Oracle oracle, const ColumnInfo& column, const Cell& ours,
                           const Cell& theirs) {
  if (!IsText(column) || !ours || !theirs) return false;
  const std::u32string a = CodePoints(*ours);
  const std::u32string b = CodePoints(*theirs);
  if (a.size() != b.size()) return false;
  const char32_t replacement = oracle == Oracle::kMdbTools ? U'?' : U'\uFFFD';
  bool any = false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    const bool undefined = a[i] == 0x81 || a[i] == 0x8D || a[i] == 0x8F || a[i] == 0x90 ||
                           a[i] == 0x9D || a[i] == 0xFFFD;
    if (!undefined || b[i] != replacement) return false;
    any = true;
  }
  return any;
}

}  // namespace

std::string ExcuseFor(Oracle oracle, const ColumnInfo& column, const Cell& ours,
                      const Cell& theirs) {
  if (oracle == Oracle::kMdbTools) {
    if (MdbToolsEmptyAsNull(column, ours, theirs)) return "mdbtools prints an empty string as NULL";
    if (MdbToolsSurrogatesAsQuestionMarks(column, ours, theirs)) {
      return "mdbtools prints a character outside the BMP as ??";
    }
    if (MdbToolsDateBefore1900(column, ours, theirs)) return "mdbtools misreads dates before 1900";
  }
  if (UndefinedCodePageByte(oracle, column, ours, theirs)) {
    return "a byte that code page 1252 leaves undefined";
  }
  if (oracle == Oracle::kMdbReader) {
    if (MdbReaderNegativeDateWithTime(column, ours, theirs)) {
      return "mdb-reader reads a time of day before 1899-12-30 backwards";
    }
  }
  return {};
}

}  // namespace oracle
