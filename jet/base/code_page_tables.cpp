/*
 * Turns the compiled-in text tables into arrays for looking up one-byte and two-byte characters.
 * FindCodePageTable picks the embedded text by its number and has Parse read it once; Parse fills
 * the single bytes, the rows of pairs and the sorted compositions, which Pair and Compose then
 * only search. Malformed text throws std::logic_error, since it is part of the program and not of
 * a database.
 */
#include "jet/base/code_page_tables.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace jet {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

struct EmbeddedCodePage {
  uint16_t code_page;
  std::string_view text;
};

#include "code_page_tables.inc"

uint32_t ParseHex(std::string_view hex) {
  // At most four digits, so that every result fits the char16_t it is cast to.
  if (hex.empty() || hex.size() > 4)
    throw std::logic_error("bad number in a compiled-in code page table");
  uint32_t value = 0;
  for (char c : hex) {
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) throw std::logic_error("bad hex digit in a compiled-in code page table");
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

// Splits off the text before the first sep (all of s when there is none).
std::string_view Take(std::string_view& s, char sep) {
  // Without a sep, p is npos: head takes everything and s becomes empty, which ends the loops in
  // Parse.
  size_t p = s.find(sep);
  std::string_view head = s.substr(0, p);
  s = p == std::string_view::npos ? std::string_view() : s.substr(p + 1);
  return head;
}

}  // namespace

char16_t CodePageTable::Pair(uint8_t lead, uint8_t trail) const {
  // Rows count from 1, so that 0 can mean "no lead byte".
  uint8_t row = pair_row_[lead];
  return row == 0 ? kReplacement : pairs_[row - 1][trail];
}

std::optional<char16_t> CodePageTable::Compose(char16_t base, char16_t mark,
                                               bool base_composed) const {
  const Composition key{base_composed, base, mark, 0};
  auto it = std::lower_bound(compositions_.begin(), compositions_.end(), key, Before);
  // lower_bound finds the first entry not before the key; it matches only if the key is not before
  // it either.
  if (it == compositions_.end() || Before(key, *it)) return std::nullopt;
  return it->composed;
}

// Lines are "SEQ: CP FIRST-LAST ...", the characters of SEQ and the sequences
// after it, "BASE+MARK: CP", a composition, or "=BASE+MARK: CP", one of a
// composed BASE; '#' lines are comments.
CodePageTable CodePageTable::Parse(std::string_view text) {
  CodePageTable table;
  for (uint32_t b = 0; b < 0x80; ++b) table.single_[b] = static_cast<char16_t>(b);
  for (uint32_t b = 0x80; b < 0x100; ++b) table.single_[b] = kReplacement;
  while (!text.empty()) {
    std::string_view line = Take(text, '\n');
    if (line.empty() || line[0] == '#') continue;
    if (line.find(": ") == std::string_view::npos)
      throw std::logic_error("a line of a compiled-in code page table has no ': '");
    std::string_view key = Take(line, ':');
    if (key.find('+') != std::string_view::npos) {
      const bool base_composed = key[0] == '=';
      if (base_composed) key.remove_prefix(1);
      auto base = static_cast<char16_t>(ParseHex(Take(key, '+')));
      auto mark = static_cast<char16_t>(ParseHex(key));
      auto composed = static_cast<char16_t>(ParseHex(line.substr(1)));
      table.compositions_.push_back({base_composed, base, mark, composed});
      continue;
    }
    uint32_t seq = ParseHex(key);
    // The width of the key decides, not its value: "0041" would be a pair, "41" a single byte.
    const bool pair = key.size() == 4;
    if (!pair && key.size() != 2)
      throw std::logic_error("bad sequence in a compiled-in code page table");
    const uint32_t lead = seq >> 8;
    line = line.substr(1);
    while (!line.empty()) {
      std::string_view token = Take(line, ' ');
      std::string_view first = Take(token, '-');
      uint32_t cp = ParseHex(first);
      const uint32_t last = token.empty() ? cp : ParseHex(token);
      // seq runs on from token to token: "A1: 0E01-0E03 0E10" would give A1..A3 the characters
      // 0E01..0E03 and A4 0E10.
      for (; cp <= last; ++cp, ++seq) {
        if (pair) {
          if (seq >> 8 != lead)
            throw std::logic_error("a line of a compiled-in code page table crosses a lead byte");
          uint8_t& row = table.pair_row_[seq >> 8];
          // The first pair of a lead byte adds its row, filled with U+FFFD so that undefined trail
          // bytes read as such.
          if (row == 0) {
            table.pairs_.emplace_back();
            table.pairs_.back().fill(kReplacement);
            row = static_cast<uint8_t>(table.pairs_.size());
          }
          table.pairs_[row - 1][seq & 0xFF] = static_cast<char16_t>(cp);
        } else {
          if (seq > 0xFF)
            throw std::logic_error("a line of a compiled-in code page table runs past FF");
          table.single_[seq] = static_cast<char16_t>(cp);
        }
      }
    }
  }
  // Compose searches by halving, so the order must be that of the same Before.
  std::sort(table.compositions_.begin(), table.compositions_.end(), Before);
  return table;
}

// Each table is parsed when its code page is first read: a database uses one.
const CodePageTable* FindCodePageTable(uint16_t code_page) {
  constexpr size_t kCount = std::size(kEmbeddedCodePages);
  static std::once_flag parsed[kCount];
  static std::unique_ptr<CodePageTable> tables[kCount];
  for (size_t i = 0; i < kCount; ++i) {
    if (kEmbeddedCodePages[i].code_page != code_page) continue;
    // One flag a table: concurrent first readers wait for a single parse, and a parse that throws
    // leaves the flag unset, so the next call tries again.
    std::call_once(parsed[i], [i] {
      tables[i] = std::make_unique<CodePageTable>(CodePageTable::Parse(kEmbeddedCodePages[i].text));
    });
    return tables[i].get();
  }
  return nullptr;
}

}  // namespace jet
