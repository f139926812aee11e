// Per-character key codes of the text sort orders whose tables the engine
// carries (jet/data/index_codes_*, compiled in). Each character's entry is
// one line of a code table:
//
//   S<h>          simple: inline bytes h
//   I<h>,<e>      inline bytes h, extra bytes e
//   Z<h>,<e>,<f>  kana: inline bytes h, extra bytes e (may be empty), f = 1 small kana
//   G<h>          like S
//   U<u>          unprintable: no inline bytes, bytes u at this position
//   P<m>          modifier: adds m to the last extra byte
//   X             ignored
//
// Hex strings of odd length have an implied leading 0.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "jet/base/value.h"

namespace jet {

// The few bytes of one entry, held in place: text keys look a code up for
// every character of every key, so an entry must not cost an allocation.
class CodeBytes {
 public:
  static constexpr size_t kCapacity = 4;  // the longest entry of the tables
  CodeBytes() = default;
  CodeBytes(std::initializer_list<uint8_t> bytes);
  void push_back(uint8_t b);  // throws std::logic_error past kCapacity
  const uint8_t* begin() const { return bytes_.data(); }
  const uint8_t* end() const { return bytes_.data() + size_; }
  uint8_t& operator[](size_t i) { return bytes_[i]; }
  uint8_t operator[](size_t i) const { return bytes_[i]; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  uint8_t at(size_t i) const;  // throws std::out_of_range past size()
  bool operator==(const CodeBytes& other) const;
  friend bool operator==(const CodeBytes& a, const Bytes& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::array<uint8_t, kCapacity> bytes_{};
  uint8_t size_ = 0;
};

struct CharCode {
  enum class Kind : uint8_t { kSimple, kInternational, kKana, kUnprintable, kModifier, kIgnored };
  Kind kind = Kind::kIgnored;
  CodeBytes inline_bytes;   // S, I, Z, G
  CodeBytes extra;          // I, Z; U: the unprintable bytes; P: the modifier
  bool small_kana = false;  // Z with f = 1
};

// "General legacy" (LCID 1033 version 0, Jet 4). nullptr for a character
// the tables here do not cover.
const CharCode* GeneralLegacyCode(char16_t c);
// "General 97" (Jet 3), by the byte of the character in its code page.
std::optional<CharCode> General97Code(char16_t c);
// Whether the General 97 table marks the byte's character significant (G):
// a letter that has accented forms, which takes an extra-code position.
bool General97Significant(uint8_t byte);
// The two-byte sort weight Windows gives a kanji under the ja-JP locale
// (jet/data/ja_jp_kanji_weights.txt); empty for a kanji with a longer weight
// and for any other character. Keys under Japanese (1041) hold it less
// 0x4300 in Jet 4, less 0x4400 in Jet 3.
std::optional<uint16_t> JaJpKanjiWeight(char16_t c);
// The primary sort weight Windows gives an ASCII letter under the ja-JP
// locale, the same for both cases (jet/data/ja_jp_letter_weights.txt); empty
// for any other character. Jet 3 keys under Japanese (1041) hold it as it is.
std::optional<uint16_t> JaJpLetterWeight(char16_t c);

}  // namespace jet
