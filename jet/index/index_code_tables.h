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

#include <cstdint>
#include <optional>

#include "jet/base/value.h"

namespace jet {

struct CharCode {
  enum class Kind : uint8_t { kSimple, kInternational, kKana, kUnprintable, kModifier, kIgnored };
  Kind kind = Kind::kIgnored;
  Bytes inline_bytes;  // S, I, Z, G
  Bytes extra;         // I, Z; U: the unprintable bytes; P: the modifier
  bool small_kana = false;  // Z with f = 1
};

// "General legacy" (LCID 1033 version 0, Jet 4). Empty for a character the
// tables here do not cover.
std::optional<CharCode> GeneralLegacyCode(char16_t c);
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
