// UTF-16 to UTF-8, for error messages and traces that people read. An
// unpaired surrogate becomes U+FFFD.
#pragma once

#include <string>
#include <string_view>

namespace schema {

std::string ToUtf8(std::u16string_view text);

}  // namespace schema
