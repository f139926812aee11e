// Names of tables, columns, indexes and properties compare as Jet compares
// them: ASCII letters without regard to case, every other character exactly.
#pragma once

#include <string_view>

namespace jet {

inline char16_t FoldAsciiCase(char16_t c) {
  return (c >= u'a' && c <= u'z') ? static_cast<char16_t>(c - u'a' + u'A') : c;
}

inline bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAsciiCase(a[i]) != FoldAsciiCase(b[i])) return false;
  return true;
}

}  // namespace jet
