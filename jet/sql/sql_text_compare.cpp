/*
 * Compares texts one code unit at a time after folding case.
 */
#include "jet/sql/sql_text_compare.h"

namespace jet::sql {

char16_t FoldTextCase(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 0x20);
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : static_cast<char16_t>(c - 0x20);
  // Subtracting 0x20 would give 0xDF, ß; the capital Ÿ lies outside Latin-1.
  if (c == 0xFF) return 0x178;
  if (c >= 0xFF41 && c <= 0xFF5A) return static_cast<char16_t>(c - 0x20);
  return c;
}

std::strong_ordering CompareText(std::u16string_view a, std::u16string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const char16_t x = FoldTextCase(a[i]), y = FoldTextCase(b[i]);
    if (x != y) return x < y ? std::strong_ordering::less : std::strong_ordering::greater;
  }
  // With a common prefix the shorter text comes first: "ab" before "abc".
  return a.size() <=> b.size();
}

}  // namespace jet::sql
