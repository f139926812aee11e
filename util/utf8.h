// Conversions between UTF-16, which Jet stores and the Windows API speaks,
// and UTF-8, which files, terminals and messages use.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace util {

// A surrogate pair becomes one code point; a lone surrogate becomes U+FFFD,
// so that damaged text still prints.
void AppendUtf8(std::string& out, std::u16string_view text);
std::string ToUtf8(std::u16string_view text);

// Each byte that does not start a well-formed sequence becomes U+FFFD and
// decoding goes on with the next byte. Overlong forms, encoded surrogates and
// values past U+10FFFF are not well formed.
std::u16string FromUtf8(std::string_view text);

// No value when `text` is not well-formed UTF-8: for input that must be
// refused rather than repaired.
std::optional<std::u16string> ParseUtf8(std::string_view text);

}  // namespace util
