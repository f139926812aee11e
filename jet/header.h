// The header page (page 0): format version, code page, sort order, password.
#pragma once

#include <cstdint>
#include <string>

#include "jet/table_def.h"

namespace jet {

enum class JetVersion : uint8_t { kJet3 = 0, kJet4 = 1 };

struct Header {
  JetVersion version = JetVersion::kJet4;
  uint32_t page_size = 4096;
  uint16_t code_page = 1252;
  SortOrder sort_order;
  uint32_t database_key = 0;     // non-zero: pages are RC4-encoded
  double creation_date = 0;      // Jet 4 only
  std::u16string password;       // empty: none

  bool IsJet3() const { return version == JetVersion::kJet3; }
};

}  // namespace jet
