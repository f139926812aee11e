/*
 * Encodes text for Jet 4: one byte per character after an FF FE mark when that is allowed and
 * shorter, otherwise UTF-16LE.
 */
#include "jet/page/text_writer.h"

#include <bit>
#include <cstring>

#include "jet/base/byte_writer.h"

namespace jet {

namespace {
constexpr uint8_t kCompressedMark[2] = {0xFF, 0xFE};
constexpr char16_t kByteOrderMark = 0xFEFF;
}  // namespace

bool FitsCompressedText(std::u16string_view text) {
  // Three characters are the fewest that gain: 2 + 3 = 5 bytes against 6, while two take 4 either
  // way.
  if (text.size() < 3 || text.size() > kMaxCompressedChars) return false;
  for (char16_t c : text)
    if (c == 0 || c > 0xFF) return false;
  return true;
}

Bytes EncodeJet4Text(std::u16string_view text, bool compression_allowed) {
  Bytes out;
  if (compression_allowed && FitsCompressedText(text)) {
    out.resize(2 + text.size());
    out[0] = kCompressedMark[0];
    out[1] = kCompressedMark[1];
    uint8_t* bytes = out.data() + 2;
    for (size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<uint8_t>(text[i]);
    return out;
  }
  // Uncompressed text starting with U+FEFF would begin with FF FE and pass for compressed. The
  // mark followed by 00 switches back to two bytes per character, for three bytes more.
  if (!text.empty() && text.front() == kByteOrderMark) {
    out.assign(std::begin(kCompressedMark), std::end(kCompressedMark));
    out.push_back(0x00);
  }
  const size_t at = out.size();
  out.resize(at + 2 * text.size());
  if constexpr (std::endian::native == std::endian::little) {
    // UTF-16LE is how the text is held already.
    if (!text.empty()) std::memcpy(out.data() + at, text.data(), 2 * text.size());
  } else {
    for (size_t i = 0; i < text.size(); ++i) {
      out[at + 2 * i] = static_cast<uint8_t>(text[i]);
      out[at + 2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
    }
  }
  return out;
}

}  // namespace jet
