#include "jet/base/text.h"

#include <bit>
#include <cstring>
#include <string>

#include "jet/base/code_page_tables.h"
#include "jet/base/error.h"

namespace jet {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

void AppendUcs2(std::span<const uint8_t> bytes, std::u16string& out) {
  const size_t at = out.size();
  const size_t count = bytes.size() / 2;
  if (count == 0) return;  // an empty span may have no address to copy from
  out.resize(at + count);
  char16_t* const to = out.data() + at;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(to, bytes.data(), count * 2);  // the stored order is the host's
  } else {
    for (size_t i = 0; i < count; ++i)
      to[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  }
}

}  // namespace

std::u16string DecodeUcs2(std::span<const uint8_t> bytes) {
  std::u16string out;
  out.reserve(bytes.size() / 2);
  AppendUcs2(bytes, out);
  return out;
}

// Written through a pointer into room for the longest result (one character
// per byte), then cut to what was written.
std::u16string DecodeJet4Text(std::span<const uint8_t> bytes) {
  std::u16string out;
  DecodeJet4TextInto(bytes, out);
  return out;
}

void DecodeJet4TextInto(std::span<const uint8_t> bytes, std::u16string& out) {
  out.clear();
  if (bytes.size() < 2 || bytes[0] != 0xFF || bytes[1] != 0xFE) {
    AppendUcs2(bytes, out);
    return;
  }
  out.resize(bytes.size());
  char16_t* p = out.data();
  bool one_byte = true;
  size_t i = 2;
  while (i < bytes.size()) {
    if (bytes[i] == 0x00) {
      one_byte = !one_byte;
      ++i;
    } else if (one_byte) {
      *p++ = bytes[i];
      ++i;
    } else {
      if (i + 1 >= bytes.size()) break;
      *p++ = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
      i += 2;
    }
  }
  out.resize(static_cast<size_t>(p - out.data()));
}

std::u16string DecodeCodePage(std::span<const uint8_t> bytes, uint16_t code_page) {
  std::u16string out;
  if (bytes.empty()) return out;
  bool ascii = true;
  for (uint8_t b : bytes) ascii = ascii && b < 0x80;
  if (ascii) return std::u16string(bytes.begin(), bytes.end());

  const CodePageTable* table = FindCodePageTable(code_page);
  if (table == nullptr)
    throw Error(ErrorKind::kUnsupported, "text in code page " + std::to_string(code_page) +
                                             " cannot be read: the engine has no table for it");
  out.reserve(bytes.size());
  bool last_composed = false;  // whether out.back() came from a composition
  size_t i = 0;
  while (i < bytes.size()) {
    // An undefined pair is replaced by one U+FFFD for its lead byte alone: the
    // byte after it starts the next character, so a character that follows a
    // damaged lead byte is not lost with it.
    char16_t c = kReplacement;
    if (table->IsLead(bytes[i]) && i + 1 < bytes.size()) c = table->Pair(bytes[i], bytes[i + 1]);
    if (c != kReplacement) {
      i += 2;
    } else {
      c = table->Single(bytes[i]);
      ++i;
    }
    std::optional<char16_t> composed;
    if (c != kReplacement && !out.empty() && out.back() != kReplacement)
      composed = table->Compose(out.back(), c, last_composed);
    if (composed)
      out.back() = *composed;
    else
      out.push_back(c);
    last_composed = composed.has_value();
  }
  return out;
}

bool NamesEqual(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  for (size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

std::string Quoted(std::u16string_view name) { return "\"" + ToUtf8(name) + "\""; }

}  // namespace jet
