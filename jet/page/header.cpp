// Header page layout after unmasking (offsets from the page start):
//
//   OFFSET  SIZE      DESCRIPTION
//   0x00    4         magic 00 01 00 00
//   0x04    16        engine name "Standard Jet DB\0" ("Standard ACE DB": Access 2007+)
//   0x14    1         version: 0 Jet 3, 1 Jet 4, 2.. Access 2007 and later
//   0x18    128/126   masked region (Jet 4 / Jet 3), RC4 key 0x6B39DAC7
//   0x3A    2         Jet 3: default sort order LCID
//   0x3C    2         default code page
//   0x3E    4         database key; non-zero: pages 1.. are RC4-encoded
//   0x42    40/20     password (Jet 4: UCS-2, XORed with the creation date)
//   0x6E    4         Jet 4: default sort order (LCID u16, unknown, version byte)
//   0x72    8         Jet 4: creation date (OLE date double)
#include "jet/page/header.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "jet/base/byte_reader.h"
#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/storage/rc4.h"

namespace jet {
namespace {

constexpr size_t kMaskStart = 0x18;
constexpr size_t kMaskLengthJet4 = 128;
constexpr size_t kMaskLengthJet3 = 126;
constexpr std::array<uint8_t, 4> kHeaderMaskKey{0xC7, 0xDA, 0x39, 0x6B};
constexpr std::array<uint8_t, 4> kMagic{0x00, 0x01, 0x00, 0x00};

constexpr size_t kVersionOffset = 0x14;
constexpr size_t kJet3SortOffset = 0x3A;
constexpr size_t kCodePageOffset = 0x3C;
constexpr size_t kDatabaseKeyOffset = 0x3E;
constexpr size_t kPasswordOffset = 0x42;
constexpr size_t kJet4SortOffset = 0x6E;
constexpr size_t kCreationDateOffset = 0x72;

bool EngineNameIs(std::span<const uint8_t> bytes, const char* name) {
  return std::memcmp(bytes.data() + 4, name, std::strlen(name)) == 0;
}

// The Jet 4 password is XORed with the integer part of the creation date.
std::array<uint8_t, 4> PasswordMask(double creation_date) {
  std::array<uint8_t, 4> mask{};
  if (!std::isfinite(creation_date) || std::fabs(creation_date) >= 2147483648.0) return mask;
  auto m = static_cast<uint32_t>(static_cast<int32_t>(creation_date));
  for (size_t i = 0; i < 4; ++i) mask[i] = static_cast<uint8_t>(m >> (8 * i));
  return mask;
}

}  // namespace

JetVersion ProbeVersion(std::span<const uint8_t> first_bytes) {
  if (first_bytes.size() < kVersionOffset + 1 ||
      std::memcmp(first_bytes.data(), kMagic.data(), kMagic.size()) != 0)
    throw Error(ErrorKind::kNotJetDatabase,
                "not a Jet database: the file does not start with the Jet magic bytes");
  if (EngineNameIs(first_bytes, "Standard ACE DB"))
    throw Error(ErrorKind::kUnsupportedVersion,
                "unsupported version: an Access 2007 or later database (.accdb); only Jet 3 and "
                "Jet 4 are read");
  if (!EngineNameIs(first_bytes, "Standard Jet DB"))
    throw Error(ErrorKind::kNotJetDatabase,
                "not a Jet database: unknown engine name in the header");
  uint8_t version = first_bytes[kVersionOffset];
  if (version == 0) return JetVersion::kJet3;
  if (version == 1) return JetVersion::kJet4;
  throw Error(ErrorKind::kUnsupportedVersion,
              "unsupported version: header version " + std::to_string(version) +
                  " is Access 2007 or later; only Jet 3 and Jet 4 are read");
}

void ApplyHeaderMask(std::span<uint8_t> page0, JetVersion version) {
  size_t length = version == JetVersion::kJet3 ? kMaskLengthJet3 : kMaskLengthJet4;
  if (page0.size() < kMaskStart + length) ThrowDamaged(0, "header page too short");
  Rc4Transform(kHeaderMaskKey, page0.subspan(kMaskStart, length));
}

Header DecodeHeader(std::span<const uint8_t> page0) {
  JetVersion version = ProbeVersion(page0);
  if (page0.size() < kHeaderProbeSize) ThrowDamaged(0, "header page too short");
  std::vector<uint8_t> plain(page0.begin(), page0.begin() + kHeaderProbeSize);
  ApplyHeaderMask(plain, version);
  ByteReader r(plain, 0);

  Header h;
  h.version = version;
  h.page_size = version == JetVersion::kJet3 ? 2048 : 4096;
  h.code_page = r.U16(kCodePageOffset);
  h.database_key = r.U32(kDatabaseKeyOffset);
  if (version == JetVersion::kJet3) {
    uint16_t lcid = r.U16(kJet3SortOffset);
    h.sort_order = {lcid == 0 ? uint16_t{1033} : lcid, 0};
    auto field = r.Bytes(kPasswordOffset, 20);
    size_t n = 0;
    while (n < field.size() && field[n] != 0) ++n;
    h.password = DecodeCodePage(field.first(n), h.code_page);
  } else {
    uint16_t lcid = r.U16(kJet4SortOffset);
    uint8_t sort_version = r.U8(kJet4SortOffset + 3);
    h.sort_order = lcid == 0 ? SortOrder{1033, 0} : SortOrder{lcid, sort_version};
    h.creation_date = r.F64(kCreationDateOffset);
    auto mask = PasswordMask(h.creation_date);
    auto field = r.Bytes(kPasswordOffset, 40);
    for (size_t i = 0; i + 1 < field.size(); i += 2) {
      auto c =
          static_cast<char16_t>((field[i] ^ mask[i % 4]) | (field[i + 1] ^ mask[(i + 1) % 4]) << 8);
      if (c == 0) break;
      h.password.push_back(c);
    }
  }
  return h;
}

bool PasswordAccepted(const Header& header, const std::optional<std::u16string>& given) {
  if (header.password.empty()) return true;
  return given.has_value() && *given == header.password;
}

void RequirePassword(const Header& header, const std::optional<std::u16string>& given) {
  if (PasswordAccepted(header, given)) return;
  throw Error(ErrorKind::kWrongPassword,
              given ? "wrong password: the password does not match the database's"
                    : "wrong password: the database has a password and none was given");
}

}  // namespace jet
