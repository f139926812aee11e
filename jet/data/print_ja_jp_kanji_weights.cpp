// Prints the sort weight Windows gives each kanji under the ja-JP locale, for
// the kanji whose sort key is a two-byte primary weight and nothing else
// (no diacritic, case or special weights): one line per kanji, the code point
// and the weight in hex ("6255 ce3a"). A Jet 4 key under the Japanese sort
// order holds a kanji as that weight less 0x4300 (see text_key_rules.md).
//
// A Windows program, built with MinGW-w64 and run under Wine by
// measure_ja_jp_kanji_weights.sh; not part of the engine's build.
#include <windows.h>

#include <cstdio>

namespace {

// The blocks of CJK ideographs in the Basic Multilingual Plane: extension A,
// the unified ideographs and the compatibility ideographs.
bool IsKanji(unsigned c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

}  // namespace

int main() {
  // The sort key is bytes, written into a buffer LCMapStringEx counts in
  // bytes for LCMAP_SORTKEY.
  constexpr BYTE kRest[] = {0x01, 0x01, 0x01, 0x01, 0x00};
  for (unsigned c = 0x3400; c <= 0xFAFF; ++c) {
    if (!IsKanji(c)) continue;
    const wchar_t ch = static_cast<wchar_t>(c);
    BYTE key[64];
    const int n = LCMapStringEx(L"ja-JP", LCMAP_SORTKEY, &ch, 1, reinterpret_cast<LPWSTR>(key),
                                sizeof key, nullptr, nullptr, 0);
    if (n != 2 + static_cast<int>(sizeof kRest)) continue;
    bool two_byte_primary = key[0] != 0x01 && key[1] != 0x01;
    for (size_t i = 0; i < sizeof kRest; ++i) two_byte_primary &= key[2 + i] == kRest[i];
    if (two_byte_primary) std::printf("%04X %02x%02x\n", c, key[0], key[1]);
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
