// How SQL criteria compare two texts.
//
// Letters compare without regard to case: ASCII A-Z / a-z, the Latin-1
// letters À-Þ / à-þ (not × ÷) and Ÿ / ÿ, and the full-width Ａ-Ｚ / ａ-ｚ.
// Every other character compares exactly, by code unit: accents count
// (e ≠ é), and full-width and half-width forms (Ａ ≠ A, ｱ ≠ ア), hiragana
// and katakana (あ ≠ ア), small and large kana (ァ ≠ ア) all differ.
//
// Jet itself compares under the database's sort order, whose index keys make
// hiragana, katakana and half-width katakana equal. That equality is known
// for index keys only; nothing shows what a query does with it, and folding
// more than case lets an UPDATE or DELETE touch rows its text did not name.
// Case is safe to fold: unique indexes are case-insensitive as well.
//
// Order (<, >) is by code unit after case folding, not the sort order's
// collation: 'B' > 'a', and 'é' sorts after 'z'.
#pragma once

#include <compare>
#include <string_view>

namespace jet::sql {

char16_t FoldTextCase(char16_t c);

std::strong_ordering CompareText(std::u16string_view a, std::u16string_view b);

}  // namespace jet::sql
