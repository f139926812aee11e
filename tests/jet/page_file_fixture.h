// A scratch folder holding a plain file of whole pages, and a model of what
// the file should hold after a series of page writes. The journal and the
// locks do not look inside pages, so no database format is needed here.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "jet/os/env.h"
#include "tests/support/fault_env.h"
#include "tests/support/file_contents.h"

namespace jet::testing {

inline constexpr uint32_t kPageSize = 4096;
inline constexpr uint32_t kInitialPages = 8;

using Bytes = std::vector<uint8_t>;

// A page image that differs from the image of every other seed.
inline Bytes PageImage(uint32_t seed) {
  Bytes page(kPageSize);
  for (uint32_t i = 0; i < kPageSize; ++i)
    page[i] = static_cast<uint8_t>(seed * 131 + i * 7 + (i >> 8));
  return page;
}

struct PageWrite {
  uint32_t page;
  uint32_t seed;
};
using Change = std::vector<PageWrite>;

// The file after `change`, computed without the engine.
inline Bytes Apply(Bytes file, const Change& change) {
  for (const PageWrite& w : change) {
    const size_t end = size_t{w.page + 1} * kPageSize;
    if (file.size() < end) file.resize(end);
    Bytes image = PageImage(w.seed);
    std::copy(image.begin(), image.end(), file.begin() + size_t{w.page} * kPageSize);
  }
  return file;
}

inline Bytes InitialFile() {
  Bytes file;
  for (uint32_t p = 0; p < kInitialPages; ++p) {
    Bytes image = PageImage(1000 + p);
    file.insert(file.end(), image.begin(), image.end());
  }
  return file;
}

class PageFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
      if (c == '/') c = '_';
    dir_ =
        std::filesystem::temp_directory_path() / ("jet_" + name + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    db_path_ = (dir_ / "Sample.mdb").string();
    WriteFile(db_path_, InitialFile());
  }
  void TearDown() override {
    testing::DisarmFaults();
    std::filesystem::remove_all(dir_);
  }

  static Bytes ReadFile(const std::string& path) { return ReadFileBytes(path); }
  static void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  // Names of the files in the scratch folder, sorted.
  std::vector<std::string> Listing() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path dir_;
  std::string db_path_;
};

}  // namespace jet::testing
