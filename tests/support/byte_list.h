// Bytes written in a test as a list of numbers, the way a code page table or
// a file format names them: B({0x82, 0xA0}).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace jet::testing {

inline std::vector<uint8_t> B(std::initializer_list<int> bytes) {
  std::vector<uint8_t> out;
  for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
  return out;
}

}  // namespace jet::testing
