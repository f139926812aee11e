#include "util/utf8.h"

#include <cstdint>

#include "util/utf16.h"

namespace util {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Writes `cp` at `p` and returns the end: one to four bytes.
char* PutCodePoint(char* p, char32_t cp) {
  if (cp < 0x80) {
    *p++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *p++ = static_cast<char>(0xC0 | (cp >> 6));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *p++ = static_cast<char>(0xE0 | (cp >> 12));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *p++ = static_cast<char>(0xF0 | (cp >> 18));
    *p++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *p++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *p++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return p;
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  // The offset from 0x10000 fits in 20 bits, ten for each half: U+1F600 has offset 0xF600 and
  // becomes D83D DE00.
  if (cp >= 0x10000) {
    out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
}

// The code point of the well-formed sequence at text[at], and its length in
// bytes; no value when the bytes there are not one.
struct Decoded {
  char32_t cp;
  size_t length;
};
std::optional<Decoded> DecodeAt(std::string_view text, size_t at) {
  const auto lead = static_cast<uint8_t>(text[at]);
  size_t extra = 0;
  char32_t cp = 0;
  // The smallest value that needs this many bytes. C0 80 decodes to 0, below its minimum of 0x80,
  // so the last check refuses it as overlong.
  char32_t min = 0;
  if (lead < 0x80) {
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at <= extra) return std::nullopt;  // truncated sequence
  for (size_t k = 1; k <= extra; ++k) {
    const auto next = static_cast<uint8_t>(text[at + k]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    cp = cp << 6 | (next & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Decoded{cp, extra + 1};
}

}  // namespace

// Written in place into room for the longest result: a UTF-16 unit takes
// at most three bytes, a surrogate pair four for its two units.
void AppendUtf8(std::string& out, std::u16string_view text) {
  const size_t start = out.size();
  out.resize(start + text.size() * 3);
  char* const begin = out.data() + start;
  char* p = begin;
  for (size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c < 0x80) {
      *p++ = static_cast<char>(c);
    } else if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      p = PutCodePoint(p, CombineSurrogates(c, text[i + 1]));
      ++i;
    } else if (IsHighSurrogate(c) || IsLowSurrogate(c)) {
      p = PutCodePoint(p, kReplacement);
    } else {
      p = PutCodePoint(p, c);
    }
  }
  out.resize(start + static_cast<size_t>(p - begin));
}

std::string ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendUtf8(out, text);
  return out;
}

std::u16string FromUtf8(std::string_view text) {
  std::u16string out;
  // Enough for any input, since no sequence yields more units than it has bytes: four bytes give
  // two units, a bad byte one.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const std::optional<Decoded> d = DecodeAt(text, i);
    AppendUtf16(out, d ? d->cp : kReplacement);
    // Skipping just one byte after a failure keeps what follows it: E2 41 gives U+FFFD and then
    // "A".
    i += d ? d->length : 1;
  }
  return out;
}

std::optional<std::u16string> ParseUtf8(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const std::optional<Decoded> d = DecodeAt(text, i);
    // What was decoded so far is dropped. Empty text never gets here and yields an empty string,
    // not a missing value.
    if (!d) return std::nullopt;
    AppendUtf16(out, d->cp);
    i += d->length;
  }
  return out;
}

}  // namespace util
