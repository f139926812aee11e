// Bytes as hex digits, two a byte: lower case as dumps and messages show
// binary values and index keys, upper case as a GUID is written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace util {

enum class HexCase { kLower, kUpper };

void AppendHex(std::string& out, std::span<const uint8_t> bytes, HexCase letters = HexCase::kLower);
std::string ToHex(std::span<const uint8_t> bytes);

}  // namespace util
