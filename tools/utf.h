// Conversions between the UTF-16 that Jet stores and the UTF-8 of the terminal.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace jet_tool {

// Surrogate pairs become one code point; a lone surrogate becomes U+FFFD, so
// damaged text still prints.
void AppendUtf8(std::string& out, std::u16string_view text);
std::string ToUtf8(std::u16string_view text);

// No value when `text` is not well-formed UTF-8.
std::optional<std::u16string> FromUtf8(std::string_view text);

}  // namespace jet_tool
