// The Windows ANSI code pages Jet 3 databases are written in (874, 1250-1258,
// 932, 936, 949, 950), as tables compiled in from jet/data/code_page_*.txt.
// They are the engine's own so that a Jet 3 text reads as the same characters
// on every platform, whatever converter the system has.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace jet {

class CodePageTable {
 public:
  // The character of a byte: itself for 00..7F, U+FFFD for a lead byte or
  // a byte the code page does not define.
  char16_t Single(uint8_t b) const { return single_[b]; }
  // The character of a lead byte followed by trail, U+FFFD when the code page
  // does not define the pair or lead is no lead byte.
  char16_t Pair(uint8_t lead, uint8_t trail) const;
  bool IsLead(uint8_t b) const { return pair_row_[b] != 0; }
  // The precomposed character for base followed by the combining mark, as
  // 1255 and 1258 compose them; nothing for a pair that does not compose.
  // base_composed: base is itself the result of a composition, which composes
  // again only with some marks (1255), or never (1258).
  std::optional<char16_t> Compose(char16_t base, char16_t mark, bool base_composed) const;

  // Parses one code_page_<N>.txt; throws std::logic_error on a malformed line.
  static CodePageTable Parse(std::string_view text);

 private:
  struct Composition {
    bool base_composed;
    char16_t base, mark, composed;
  };
  static bool Before(const Composition& a, const Composition& b) {
    if (a.base_composed != b.base_composed) return a.base_composed < b.base_composed;
    return a.base != b.base ? a.base < b.base : a.mark < b.mark;
  }

  std::array<char16_t, 256> single_{};
  std::array<uint8_t, 256> pair_row_{};           // 1 + index into pairs_, 0: no lead byte
  std::vector<std::array<char16_t, 256>> pairs_;  // by trail byte
  std::vector<Composition> compositions_;         // sorted by Before
};

// The table of a code page; nullptr for one the engine carries no table for.
const CodePageTable* FindCodePageTable(uint16_t code_page);

}  // namespace jet
