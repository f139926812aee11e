// Bytes as lower-case hex digits, two a byte: how dumps and messages show
// binary values and index keys.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace util {

void AppendHex(std::string& out, std::span<const uint8_t> bytes);
std::string ToHex(std::span<const uint8_t> bytes);

}  // namespace util
