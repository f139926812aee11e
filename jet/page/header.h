// The header page (page 0): format version, code page, sort order, password.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "jet/page/table_def.h"

namespace jet {

enum class JetVersion : uint8_t { kJet3 = 0, kJet4 = 1 };

struct Header {
  JetVersion version = JetVersion::kJet4;
  uint32_t page_size = 4096;
  uint16_t code_page = 1252;
  SortOrder sort_order;
  uint32_t database_key = 0;  // non-zero: pages are RC4-encoded
  double creation_date = 0;   // Jet 4 only
  std::u16string password;    // empty: none

  bool IsJet3() const { return version == JetVersion::kJet3; }
  bool IsEncoded() const { return database_key != 0; }
};

// Bytes of page 0 that DecodeHeader needs at least.
constexpr size_t kHeaderProbeSize = 0x100;

// Tells the version from the first bytes of a file. Throws
// Error(kNotJetDatabase) when the bytes are not a Jet header (too short, wrong
// magic or engine name) and Error(kUnsupportedVersion) for the Access 2007+
// family.
JetVersion ProbeVersion(std::span<const uint8_t> first_bytes);

// Decodes a header page (at least kHeaderProbeSize bytes, as stored, masked).
Header DecodeHeader(std::span<const uint8_t> page0);

// XORs the masked region of a header page with the fixed RC4 stream; applying
// it twice gives back the input. Writers re-mask page 0 with this.
void ApplyHeaderMask(std::span<uint8_t> page0, JetVersion version);

// As Jet does: a database without a password accepts any password; one with a
// password accepts exactly that password (case-sensitive) and refuses when no
// password is given at all.
bool PasswordAccepted(const Header& header, const std::optional<std::u16string>& given);
// Throws Error(kWrongPassword), saying whether one was given, unless the
// password is accepted.
void RequirePassword(const Header& header, const std::optional<std::u16string>& given);

}  // namespace jet
