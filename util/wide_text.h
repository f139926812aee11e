// The Windows API's wide strings are UTF-16 in wchar_t: the conversions of
// util/utf8.h, for the programs and tests that call that API.
#pragma once

#include <string>
#include <string_view>

#include "util/utf8.h"

namespace util {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "wide strings are UTF-16 on Windows only");

inline std::wstring ToWide(std::u16string_view text) {
  return std::wstring(text.begin(), text.end());
}
inline std::wstring WideFromUtf8(std::string_view utf8) { return ToWide(FromUtf8(utf8)); }

inline std::u16string FromWide(std::wstring_view wide) {
  return std::u16string(wide.begin(), wide.end());
}
inline std::string Utf8FromWide(std::wstring_view wide) { return ToUtf8(FromWide(wide)); }

}  // namespace util
