/*
 * Maps characters to the codes and weights used in text index keys. The compiled-in tables are
 * text, which Lines, Split and ParseLine turn into CharCode entries held in one Tables object,
 * built at first use and shared from then on. The general legacy and kanji lookups are flattened
 * further into arrays indexed by code point, as they run once per character. Malformed table text
 * throws when the tables are first built, not at compile time.
 */
#include "jet/index/index_code_tables.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index_code_tables.inc"

namespace jet {
namespace {

// A run of code points above U+00FF (see jet/data/make_index_code_ranges.py):
// `entry` indexes the table's distinct lines, or is kLinear for simple
// two-byte codes rising by one from `dense` (first byte * 254 + second - 2).
struct ExtCodeRange {
  char16_t first;
  // Inclusive: LookUpGeneralLegacy still accepts a character equal to it.
  char16_t last;
  // Used only when `entry` is kLinear.
  uint16_t dense;
  uint16_t entry;
};
constexpr uint16_t kLinear = 0xFFFF;

#include "jet/data/index_codes_ext_genleg.inc"

// Kanji in the order of their ja-JP sort weights, in runs of consecutive
// weights (see jet/data/make_index_codes_1041_kanji.py): the kanji at
// kKanjiByJaJpWeight[first + k] weighs the dense number `dense` + k.
struct KanjiWeightRun {
  uint16_t dense;
  uint16_t first;
  uint16_t count;
};

#include "jet/data/index_codes_1041_kanji.inc"

}  // namespace
}  // namespace jet

namespace jet {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  throw std::logic_error("bad hex digit in a compiled-in code table");
}

// With an odd number of digits the first one forms a byte alone, so "123" gives 01 23. An empty
// string gives no bytes.
template <typename Out>
Out ParseHex(std::string_view hex) {
  Out out;
  size_t i = 0;
  if (hex.size() % 2 == 1) out.push_back(static_cast<uint8_t>(HexDigit(hex[i++])));
  for (; i < hex.size(); i += 2)
    out.push_back(static_cast<uint8_t>(HexDigit(hex[i]) << 4 | HexDigit(hex[i + 1])));
  return out;
}

// Returns at least one part, even for an empty string, and keeps empty parts: "a,,b" gives three.
// ParseLine relies on this when it takes fields[0] unchecked. The parts are views into `s`, whose
// text must outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    parts.push_back(s.substr(start, p == std::string_view::npos ? p : p - start));
    if (p == std::string_view::npos) return parts;
    start = p + 1;
  }
}

CharCode ParseLine(std::string_view line) {
  CharCode code;
  // An empty line counts as kind X, an ignored character. Otherwise the first letter is the kind
  // and the rest comma-separated hex fields, so "I12,34" gives inline byte 12 and extra byte 34.
  char kind = line.empty() ? 'X' : line[0];
  auto fields = Split(line.substr(line.empty() ? 0 : 1), ',');
  switch (kind) {
    case 'S':
    // S and G yield the same code. General97Significant tells them apart by reading the letter
    // from the text itself.
    case 'G':
      code.kind = CharCode::Kind::kSimple;
      code.inline_bytes = ParseHex<CodeBytes>(fields[0]);
      break;
    case 'I':
      code.kind = CharCode::Kind::kInternational;
      // Here both fields are required: at() throws if one is absent, whereas the kana case below
      // accepts a line without its second or third.
      code.inline_bytes = ParseHex<CodeBytes>(fields.at(0));
      code.extra = ParseHex<CodeBytes>(fields.at(1));
      break;
    case 'Z':
      code.kind = CharCode::Kind::kKana;
      code.inline_bytes = ParseHex<CodeBytes>(fields.at(0));
      if (fields.size() > 1) code.extra = ParseHex<CodeBytes>(fields[1]);
      code.small_kana = fields.size() > 2 && fields[2] == "1";
      break;
    case 'U':
      code.kind = CharCode::Kind::kUnprintable;
      code.extra = ParseHex<CodeBytes>(fields[0]);
      break;
    case 'P':
      code.kind = CharCode::Kind::kModifier;
      code.extra = ParseHex<CodeBytes>(fields[0]);
      break;
    case 'X': code.kind = CharCode::Kind::kIgnored; break;
    default: throw std::logic_error("unknown entry kind in a compiled-in code table");
  }
  return code;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines = Split(text, '\n');
  // A final newline leaves one empty part, which is dropped. Other empty lines stay, because a
  // line's position in the base tables is its character's code.
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<CharCode> ParseBaseTable(std::string_view text) {
  std::vector<CharCode> table;
  for (auto line : Lines(text)) table.push_back(ParseLine(line));
  // Lookups index this table by character without a bounds check, so it must cover 0 to 255
  // exactly.
  if (table.size() != 256) throw std::logic_error("base code table must have 256 lines");
  return table;
}

struct Tables {
  std::vector<CharCode> genleg = ParseBaseTable(kCodes_genleg);
  std::vector<CharCode> gen97 = ParseBaseTable(kCodes_gen_97);
  std::vector<CharCode> ext_genleg_entries = [] {
    std::vector<CharCode> entries;
    for (auto line : Lines(kExtGenlegEntries)) entries.push_back(ParseLine(line));
    return entries;
  }();
  std::unordered_map<char16_t, uint16_t> ja_jp_kanji = [] {
    std::unordered_map<char16_t, uint16_t> m;
    for (const KanjiWeightRun& run : kKanjiWeightRuns) {
      for (unsigned k = 0; k < run.count; ++k) {
        // The dense number is split in base 254, with 2 added to the low part so that the second
        // byte is never 0 or 1. For example, 600 is 2 * 254 + 92, giving bytes 2 and 94, the
        // weight 0x025E.
        const unsigned dense = run.dense + k;
        m.emplace(kKanjiByJaJpWeight[run.first + k],
                  static_cast<uint16_t>((dense / 254) << 8 | (dense % 254 + 2)));
      }
    }
    return m;
  }();
  std::unordered_map<char16_t, uint16_t> ja_jp_letters = [] {
    std::unordered_map<char16_t, uint16_t> m;
    for (auto line : Lines(kJaJpLetterWeights)) {
      auto parts = Split(line, ' ');
      Bytes cp = ParseHex<Bytes>(parts.at(0));
      Bytes weight = ParseHex<Bytes>(parts.at(1));
      m.emplace(static_cast<char16_t>(cp.at(0) << 8 | cp.at(1)),
                static_cast<uint16_t>(weight.at(0) << 8 | weight.at(1)));
    }
    return m;
  }();
};

const Tables& GetTables() {
  // A local static is built once, even when several threads arrive together. If building throws,
  // the next call tries again.
  static const Tables tables;
  return tables;
}

}  // namespace

CodeBytes::CodeBytes(std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) push_back(b);
}

void CodeBytes::push_back(uint8_t b) {
  // A table entry that is too long is refused rather than cut short, since a truncated code would
  // sort wrongly.
  if (size_ == kCapacity) throw std::logic_error("a code table entry longer than CodeBytes holds");
  bytes_[size_++] = b;
}

uint8_t CodeBytes::at(size_t i) const {
  // Checked against the bytes in use, not the capacity.
  if (i >= size_) throw std::out_of_range("CodeBytes::at");
  return bytes_[i];
}

bool CodeBytes::operator==(const CodeBytes& other) const {
  return std::equal(begin(), end(), other.begin(), other.end());
}

namespace {

// The entry of `c` from the tables as compiled in: the base table below
// U+0100, the ranges above.
std::optional<CharCode> LookUpGeneralLegacy(const Tables& t, char16_t c) {
  if (c < 0x100) return t.genleg[c];
  const auto* end = std::end(kExtGenlegRanges);
  // Finds the first range that starts after `c`, so the one before it is the sole candidate. This
  // needs ranges sorted by `first` and not overlapping. With ranges 0x100 to 0x10F and 0x200 to
  // 0x20F, 0x150 steps back to the former, lies past its end and has no entry.
  const auto* range =
      std::upper_bound(std::begin(kExtGenlegRanges), end, c,
                       [](char16_t x, const ExtCodeRange& r) { return x < r.first; });
  if (range == std::begin(kExtGenlegRanges)) return std::nullopt;
  --range;
  if (c > range->last) return std::nullopt;
  if (range->entry != kLinear) return t.ext_genleg_entries.at(range->entry);
  // Uses the same base-254 split as the kanji weights. With `dense` 1000 and `c` three past
  // `first`, 1003 gives bytes 3 and 243.
  const unsigned dense = range->dense + (c - range->first);
  CharCode code;
  code.kind = CharCode::Kind::kSimple;
  code.inline_bytes = {static_cast<uint8_t>(dense / 254), static_cast<uint8_t>(dense % 254 + 2)};
  return code;
}

// Every character's entry at its code point, looked up once: a text key
// looks one up per character.
struct FlatGeneralLegacy {
  std::vector<CharCode> codes = std::vector<CharCode>(0x10000);
  // Needed beside `codes` because a character without an entry holds a default CharCode there,
  // which does not by itself say that nothing was found.
  std::vector<uint8_t> present = std::vector<uint8_t>(0x10000);  // bytes: read per character
  FlatGeneralLegacy() {
    const Tables& t = GetTables();
    for (unsigned c = 0; c < 0x10000; ++c) {
      if (auto code = LookUpGeneralLegacy(t, static_cast<char16_t>(c))) {
        codes[c] = *code;
        present[c] = 1;
      }
    }
  }
};

}  // namespace

// Null means the character has no entry. Otherwise the pointer leads into a static table, so the
// caller must not free it and may keep it while the program runs.
const CharCode* GeneralLegacyCode(char16_t c) {
  static const FlatGeneralLegacy flat;
  return flat.present[c] != 0 ? &flat.codes[c] : nullptr;
}

std::optional<CharCode> General97Code(char16_t c) {
  if (c >= 0x100) return std::nullopt;
  return GetTables().gen97[c];
}

bool General97Significant(uint8_t byte) {
  // Line `i` describes byte `i`. Bytes beyond the last line, and those with an empty line, stay
  // false.
  static const std::array<bool, 256> significant = [] {
    std::array<bool, 256> out{};
    const auto lines = Lines(kCodes_gen_97);
    for (size_t i = 0; i < out.size() && i < lines.size(); ++i)
      out[i] = !lines[i].empty() && lines[i][0] == 'G';
    return out;
  }();
  return significant[byte];
}

std::optional<uint16_t> JaJpKanjiWeight(char16_t c) {
  // By code point, 0 for none (every weight is far above it): looked up for
  // every character of a Japanese key.
  static const std::vector<uint16_t> flat = [] {
    std::vector<uint16_t> weights(0x10000);
    for (const auto& [kanji, weight] : GetTables().ja_jp_kanji) weights[kanji] = weight;
    return weights;
  }();
  if (flat[c] == 0) return std::nullopt;
  return flat[c];
}

std::optional<uint16_t> JaJpLetterWeight(char16_t c) {
  // Searched in the map at each call, unlike the kanji weights, which are copied to a flat array.
  const auto& m = GetTables().ja_jp_letters;
  auto it = m.find(c);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

}  // namespace jet
