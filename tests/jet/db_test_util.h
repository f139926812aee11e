// Shared pieces of the reader tests: fixture paths, mutated copies of a
// fixture in a scratch folder, and whole-table reads.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/text.h"
#include "jet/database/database.h"
#include "tests/support/file_contents.h"

namespace jet::testing {

inline std::string Fixture(const std::string& relative) {
  return std::string(TAVI_TEST_DATA_DIR) + "/" + relative;
}

// A fixture's path as a test name: letters and digits kept, the rest "_".
inline std::string TestNameOf(std::string_view text) {
  std::string name;
  for (char c : text) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

inline void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A scratch folder of this test process's own, so that test runs side by side
// (several builds, or ctest -j) never write each other's copies. It goes, with
// everything in it, when the process ends; a child the process forks leaves it.
inline std::string ScratchDir() {
  struct Folder {
    pid_t owner = ::getpid();
    std::string path = ::testing::TempDir() + "/jet_tests_" + std::to_string(owner);
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      if (::getpid() == owner) std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

// Writes a copy of `fixture`, changed by `mutate`, to the scratch folder and
// returns its path.
inline std::string MutatedCopy(const std::string& fixture, const std::string& name,
                               const std::function<void(std::vector<uint8_t>&)>& mutate) {
  std::vector<uint8_t> bytes = ReadFileBytes(Fixture(fixture));
  mutate(bytes);
  std::string path = ScratchDir() + "/" + name;
  WriteFileBytes(path, bytes);
  return path;
}

inline void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<uint8_t>(v);
  b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

inline void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b.at(at + i) = static_cast<uint8_t>(v >> (8 * i));
}

inline std::vector<Row> ReadAllRows(Database& db, const std::string& table_utf8) {
  const CatalogEntry* entry = db.FindTable(FromUtf8(table_utf8));
  if (!entry) ADD_FAILURE() << "no table " << table_utf8;
  std::vector<Row> rows;
  if (!entry) return rows;
  TableDef def = db.ReadTableDef(entry->id);
  db.ScanRows(def, [&](const Row& row) {
    rows.push_back(row);
    return true;
  });
  return rows;
}

inline std::u16string Text(const Value& v) {
  const auto* s = std::get_if<std::u16string>(&v);
  return s ? *s : u"<not text>";
}

}  // namespace jet::testing
