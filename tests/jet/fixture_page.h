// Whole pages of a fixture database, read straight from the file, so that
// writer tests can compare their bytes with what Access wrote.
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace jet::testing {

inline std::string FixturePath(const std::string& relative) {
  return std::string(TAVI_TEST_DATA_DIR) + "/" + relative;
}

inline std::vector<uint8_t> ReadFixturePage(const std::string& relative, uint32_t page,
                                            uint32_t page_size = 4096) {
  std::ifstream in(FixturePath(relative), std::ios::binary);
  if (!in) throw std::runtime_error("cannot open fixture " + relative);
  std::vector<uint8_t> bytes(page_size);
  in.seekg(static_cast<std::streamoff>(page) * page_size);
  in.read(reinterpret_cast<char*>(bytes.data()), page_size);
  if (in.gcount() != static_cast<std::streamsize>(page_size))
    throw std::runtime_error("fixture " + relative + " has no page " + std::to_string(page));
  return bytes;
}

inline uint32_t FixturePageCount(const std::string& relative, uint32_t page_size = 4096) {
  std::ifstream in(FixturePath(relative), std::ios::binary | std::ios::ate);
  return static_cast<uint32_t>(static_cast<uint64_t>(in.tellg()) / page_size);
}

// The bytes of row `row` of a page (its span, whatever its flags).
inline std::vector<uint8_t> FixtureRow(const std::vector<uint8_t>& page, uint16_t row) {
  auto entry = [&](uint16_t i) {
    return static_cast<uint16_t>(page[14 + 2 * i] | page[15 + 2 * i] << 8);
  };
  const uint16_t start = entry(row) & 0x1FFF;
  const uint16_t end = row == 0 ? static_cast<uint16_t>(page.size()) : entry(row - 1) & 0x1FFF;
  return std::vector<uint8_t>(page.begin() + start, page.begin() + end);
}

}  // namespace jet::testing
