// Prints the sort weights Windows gives characters under the ja-JP locale:
//
//   print_ja_jp_sort_weights kanji    every kanji whose sort key is a two-byte
//                                     primary weight and nothing else
//   print_ja_jp_sort_weights letters  the primary weight of each ASCII letter
//
// one line per character, the code point and the weight in hex ("6255 ce3a").
// A Jet 4 key under the Japanese sort order holds a kanji as that weight less
// 0x4300; a Jet 3 key holds a letter as its weight and a kanji as its weight
// less 0x4400 (see text_key_rules.md).
//
// A Windows program, built with MinGW-w64 and run under Wine by
// measure_ja_jp_sort_weights.sh; not part of the engine's build.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstring>

namespace {

// The blocks of CJK ideographs in the Basic Multilingual Plane: extension A,
// the unified ideographs and the compatibility ideographs.
bool IsKanji(unsigned c) {
  return (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||
         (c >= 0xF900 && c <= 0xFAFF);
}

bool IsLetter(unsigned c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The sort key of one character; its length in bytes, 0 on failure. The
// buffer is bytes: LCMapStringEx counts in bytes for LCMAP_SORTKEY.
int SortKey(unsigned c, BYTE (&key)[64]) {
  const wchar_t ch = static_cast<wchar_t>(c);
  return LCMapStringEx(L"ja-JP", LCMAP_SORTKEY, &ch, 1, reinterpret_cast<LPWSTR>(key), sizeof key,
                       nullptr, nullptr, 0);
}

void PrintKanji() {
  constexpr BYTE kRest[] = {0x01, 0x01, 0x01, 0x01, 0x00};
  for (unsigned c = 0x3400; c <= 0xFAFF; ++c) {
    if (!IsKanji(c)) continue;
    BYTE key[64];
    if (SortKey(c, key) != 2 + static_cast<int>(sizeof kRest)) continue;
    bool two_byte_primary = key[0] != 0x01 && key[1] != 0x01;
    for (size_t i = 0; i < sizeof kRest; ++i) two_byte_primary &= key[2 + i] == kRest[i];
    if (two_byte_primary) std::printf("%04X %02x%02x\n", c, key[0], key[1]);
  }
}

void PrintLetters() {
  for (unsigned c = 'A'; c <= 'z'; ++c) {
    if (!IsLetter(c)) continue;
    BYTE key[64];
    // The primary weight: the bytes before the first separator 01.
    if (SortKey(c, key) < 3 || key[2] != 0x01) continue;
    std::printf("%04X %02x%02x\n", c, key[0], key[1]);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Lines end in LF alone, as in the committed files.
  _setmode(_fileno(stdout), _O_BINARY);
  if (argc == 2 && std::strcmp(argv[1], "kanji") == 0) {
    PrintKanji();
  } else if (argc == 2 && std::strcmp(argv[1], "letters") == 0) {
    PrintLetters();
  } else {
    std::fprintf(stderr, "usage: print_ja_jp_sort_weights kanji|letters\n");
    return 2;
  }
  return std::fflush(stdout) == 0 ? 0 : 1;
}
