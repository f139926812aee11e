/*
 * Looks up each half of a byte in a digit string, appending to the caller's text.
 */
#include "util/hex.h"

namespace util {

void AppendHex(std::string& out, std::span<const uint8_t> bytes, HexCase letters) {
  const char* digits = letters == HexCase::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (const uint8_t b : bytes) {
    // High half first: 0x3A gives '3', then 'a' in lower case.
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
  }
}

std::string ToHex(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size() * 2);
  AppendHex(out, bytes);
  return out;
}

}  // namespace util
