// Index keys against keys Access wrote: the vectors of tests/data/key-vectors
// and the worked examples of the format notes.
#include "jet/index/index_key.h"

#include "jet/index/index_code_tables.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "util/hex.h"
#include "util/utf8.h"

namespace jet {
namespace {

// Text keys depend on the column's sort order as well as its type, so each vector gets a column
// made for its own order.
Column TextColumn(SortOrder order) {
  Column c;
  c.name = u"t";
  c.type = ColumnType::kText;
  c.sort_order = order;
  return c;
}

Column LongColumn() {
  Column c;
  c.name = u"n";
  c.type = ColumnType::kLong;
  return c;
}

// Every Jet 4 key Access wrote is reproduced, under either sort order; the
// Jet 3 ones under 1041 are refused, as the engine has no tables for them.
TEST(IndexKeyVectors, EveryAccessKeyIsReproducedOrRefusedByCharacter) {
  std::ifstream in(std::filesystem::path(TAVI_TEST_DATA_DIR) / "key-vectors/text-keys.jsonl");
  ASSERT_TRUE(in);
  int equal = 0, refused = 0, total = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Each line is one JSON object: format, sort_order, the parallel arrays columns and values,
    // and the expected key in hex.
    auto v = nlohmann::json::parse(line);
    ++total;
    JetVersion version = v["format"] == "Jet3" ? JetVersion::kJet3 : JetVersion::kJet4;
    SortOrder order{static_cast<uint16_t>(v["sort_order"].get<int>()), 0};
    Bytes key;
    std::string refusal;
    // An index over several columns has one key, the columns' keys joined in order. The loop ends
    // at the first refused column; what key holds by then is incomplete and is never compared, as
    // the refusal branch below goes on to the next vector.
    for (size_t i = 0; i < v["columns"].size() && refusal.empty(); ++i) {
      bool text = v["columns"][i] == "text";
      Column column = text ? TextColumn(order) : LongColumn();
      // The vectors must hold no JSON null here, since get would throw on one. Null keys are
      // covered by NumbersNullsAndBooleans.
      Value value = text ? Value(util::FromUtf8(v["values"][i].get<std::string>()))
                         : Value(v["values"][i].get<int32_t>());
      KeyResult r = EncodeKeyValue(column, value, true, version);
      if (!r.ok()) refusal = r.refusal;
      key.insert(key.end(), r.key.begin(), r.key.end());
    }
    if (!refusal.empty()) {
      ++refused;
      std::cout << "refused " << line << "\n  " << refusal << "\n";
      // A refusal passes only if the vector is a Jet 3 one and the message names sort order 1041;
      // any other refusal is a failure.
      EXPECT_EQ(version, JetVersion::kJet3) << "a Jet 4 key refused: " << line << "\n" << refusal;
      EXPECT_NE(refusal.find("sort order 1041"), std::string::npos) << refusal;
      continue;
    }
    EXPECT_EQ(util::ToHex(key), v["key"].get<std::string>()) << line;
    // Counted apart from the expectation above, which does not stop the loop, so the totals
    // printed at the end stay right after a mismatch.
    if (util::ToHex(key) == v["key"]) ++equal;
  }
  std::cout << total << " vectors: " << equal << " equal, " << refused << " refused\n";
  EXPECT_EQ(total, equal + refused);
}

// EncodeTextKey returns the key without the flag byte that starts the result of EncodeKeyValue, so
// the expected hex leaves it out too.
struct TextCase {
  const char* utf8;
  const char* key;  // hex after the flag byte; empty: refused
};

// Worked examples of the notes (section 6.5 of the format guide).
constexpr TextCase kGeneralCases[] = {
    {"a", "4a0100"},
    {"abcdefg", "4a4c4d4f5153550100"},
    {"b", "4c0100"},
    {"Aä", "4a4a01021300"},
    {"O'Neil", "64 62 51 59 5e 01 01 01 01 80 0b 06 80 00"},
    {"ア", "7f02010101ff0280ff8000"},
    {"ガ", "7f0a01030101ff0280ff8000"},
    {"ァ", "7f02010101a0ff0280ff8000"},
    {"コード", ""},
    {"漢字", "c0b6acac0100"},
    {"元払", "a26bb3be0100"},
    {"abc   ", "4a4c4d0100"},
};

// Lets a table row group its hex digits with spaces: "64 62 51" is compared as "646251".
std::string Compact(const char* s) {
  std::string out;
  for (const char* p = s; *p; ++p)
    if (*p != ' ') out += *p;
  return out;
}

// How to read the rows: letters give inline bytes without regard to case, then 01, any extra
// bytes, and 00 at the end. Aä is 4a 4a, 01, then 02 to hold the place of the plain A and 13 for
// the accent, then 00. The apostrophe of O'Neil has no byte among the inline ones and shows up
// only after the run of 01 bytes. The spaces at the end of "abc   " leave nothing in the key.
TEST(IndexKeyText, GeneralLegacyWorkedExamples) {
  for (const auto& c : kGeneralCases) {
    KeyResult r = EncodeTextKey(util::FromUtf8(c.utf8), true, JetVersion::kJet4, {1033, 0});
    // The row with the empty key, コード, is encoded, not refused; its expected key is spelled out
    // here instead of in the table.
    if (std::string(c.key).empty()) {
      // The prolonged sound mark after a kana (corrections 1 and 2 of the notes).
      EXPECT_TRUE(r.ok());
      EXPECT_EQ(util::ToHex(r.key), "7f0e7f067f1e01020203" "0101ff9c0280ff8000");
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.utf8 << ": " << r.refusal;
    EXPECT_EQ(util::ToHex(r.key), Compact(c.key)) << c.utf8;
  }
}

TEST(IndexKeyText, RefusalsNameTheCharacterAndTheSortOrder) {
  // Plain ASCII letters are refused as well when the sort order itself is not supported, and the
  // message then names the order.
  KeyResult swedish = EncodeTextKey(u"abc", true, JetVersion::kJet4, {1053, 0});
  EXPECT_FALSE(swedish.ok());
  EXPECT_NE(swedish.refusal.find("1053"), std::string::npos);
  KeyResult japanese = EncodeTextKey(u"A.B", true, JetVersion::kJet4, {1041, 0});
  EXPECT_FALSE(japanese.ok());
  EXPECT_NE(japanese.refusal.find("U+002E '.'"), std::string::npos) << japanese.refusal;
  EXPECT_NE(japanese.refusal.find("1041"), std::string::npos);
  // The same kanji is encoded under 1033 in the worked examples, so the refusal belongs to the
  // pair of character and sort order. The next check shows that 1041 does not refuse kanji in
  // general.
  KeyResult kanji = EncodeTextKey(u"\u6F22", true, JetVersion::kJet4, {1041, 0});
  EXPECT_NE(kanji.refusal.find("U+6F22"), std::string::npos) << kanji.refusal;
  EXPECT_TRUE(EncodeTextKey(u"\u65E5\u4ED8", true, JetVersion::kJet4, {1041, 0}).ok());
  // The one unprintable character a real 1041 key shows on its own
  // (MSysAccessStorage of access/ja/sort1041-sample.mdb).
  KeyResult dir_data = EncodeTextKey(u"\x03" u"DirData", true, JetVersion::kJet4, {1041, 0});
  ASSERT_TRUE(dir_data.ok()) << dir_data.refusal;
  // The seven letters give 4f 59 69 4f 4a 6d 4a. The leading U+0003 has no inline byte; its 80 07
  // 06 05 follows the four 01 bytes, before the closing 00.
  EXPECT_EQ(util::ToHex(dir_data.key), "4f59694f4a6d4a010101018007060500");
}

// Contexts no real key shows are refused in both sort orders, naming the
// character and what comes before it.
TEST(IndexKeyText, ContextsWithoutEvidenceAreRefused) {
  struct Case {
    const char16_t* text;
    const char* refusal;  // a part of it
  };
  const Case cases[] = {
      {u"\u30CB\u30E5\u30FC\u30B9", "U+30FC 'ー' under sort order"},   // ニュース
      {u"\u30B7\u30E7\u30FC", "after U+30E7 'ョ', a small kana"},       // ショー
      {u"\u30FC", "prolonged sound mark at the start of the text"},
      {u"A\u30FC", "after U+0041 'A', which is not a kana"},
      {u"\u65E5\u30FC", "after U+65E5 '日', which is not a kana"},
      {u"\u30B3\u30FC\u30FC", "another prolonged sound mark"},
      {u"\u30AF\u30FC\u30EB", "after U+30AF 'ク', a kana outside the a, i, e and o rows"},
      {u"\u30F3\u30FC", "after U+30F3 'ン', a kana outside"},
      {u"\u3053\u30FC", "after U+3053 'こ', a kana that is not a full-width katakana"},
      {u"\u30B3-\u30FC", "after U+002D '-', which is not a kana"},
      {u"\u30B3\u30FD", "U+30FD 'ヽ' under sort order"},
      {u"\u3053\u309D", "after U+3053 'こ': its published code is that of a preceding"},
      {u"\u65E5\u3005", "U+3005 '々' under sort order"},
      {u"A\uFF70", "U+FF70 'ｰ' under sort order"},
      {u"\u309B", "sound mark at the start of the text"},
      {u"\u30A6\u309B", "sound mark after U+30A6 'ウ'"},
      {u"A\uFF9E", "U+FF9E 'ﾞ' under sort order"},
      {u"\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2"
       u"\u30A2",
       "15 kana positions: no real key shows more than 14"},
  };
  for (const auto& c : cases) {
    // Both orders must refuse each text with the same phrase, so a phrase in the table may not
    // contain the number of a sort order; that is checked on its own below.
    for (uint16_t lcid : {uint16_t{1033}, uint16_t{1041}}) {
      KeyResult r = EncodeTextKey(c.text, true, JetVersion::kJet4, {lcid, 0});
      ASSERT_FALSE(r.ok()) << c.refusal << " under " << lcid << ": " << util::ToHex(r.key);
      EXPECT_NE(r.refusal.find(c.refusal), std::string::npos) << r.refusal;
      EXPECT_NE(r.refusal.find(std::to_string(lcid)), std::string::npos) << r.refusal;
    }
  }
  // Half-width katakana have General codes (under 1041 they are refused
  // themselves), but none is shown before a prolonged sound mark.
  KeyResult half_width = EncodeTextKey(u"\uFF7A\u30FC", true, JetVersion::kJet4, {1033, 0});
  EXPECT_NE(half_width.refusal.find("after U+FF7A 'ｺ', a kana that is not a full-width katakana"),
            std::string::npos)
      << half_width.refusal;
  // The same marks in the contexts real keys show are encoded: ー after a
  // full-size kana, a voiced kana as one character, 14 kana positions.
  for (uint16_t lcid : {uint16_t{1033}, uint16_t{1041}}) {
    // The last text is ア 14 times, one fewer than the last refused case above, so the two together
    // fix the limit from both sides.
    for (const char16_t* ok : {u"\u30B3\u30FC\u30C9", u"\u30C7\u30FC\u30BF", u"\u30AC",
                               u"\u30EA\u30FC",
                               u"\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2"
                               u"\u30A2\u30A2\u30A2\u30A2\u30A2"}) {
      KeyResult r = EncodeTextKey(ok, true, JetVersion::kJet4, {lcid, 0});
      EXPECT_TRUE(r.ok()) << r.refusal;
    }
  }
}

// The compiled-in General legacy table above U+00FF (a compact form made by
// jet/data/make_index_code_ranges.py) against every line of the published file.
TEST(IndexCodeTables, GeneralLegacyMatchesThePublishedTableForEveryCodePoint) {
  std::ifstream in(std::filesystem::path(TAVI_CODE_TABLE_DIR) / "index_codes_ext_genleg.txt");
  ASSERT_TRUE(in);
  // A field with an odd number of digits gets a leading zero, so "2" becomes the byte 02; an empty
  // field gives no bytes.
  auto hex = [](const std::string& field) {
    std::string digits = field.size() % 2 ? "0" + field : field;
    Bytes out;
    for (size_t i = 0; i < digits.size(); i += 2)
      out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
  };
  std::string line;
  // The lines carry no code point of their own: the first stands for U+0100 and each later one for
  // the next, so a line lost or added would shift all that follow.
  uint32_t cp = 0x100;
  size_t lines = 0;
  while (std::getline(in, line)) {
    // The published file has no lines for the surrogates, U+D800 to U+DFFF.
    if (cp == 0xD800) cp = 0xE000;
    // Past U+FFFF the cast to char16_t below would wrap round and look up the wrong character.
    ASSERT_LT(cp, 0x10000u);
    // The first character of a line is its kind, the rest is split at commas. Starting with one
    // empty field means that fields[0] exists even when nothing follows the kind.
    std::vector<std::string> fields(1);
    for (char ch : line.substr(1)) {
      if (ch == ',') fields.emplace_back();
      else fields.back() += ch;
    }
    auto code = GeneralLegacyCode(static_cast<char16_t>(cp));
    ASSERT_TRUE(code) << std::hex << cp;
    const char kind = line[0];
    using K = CharCode::Kind;
    // S and G are expected as the same kind, and a letter not named here is expected to be ignored
    // in keys.
    const K expected = kind == 'S' || kind == 'G' ? K::kSimple
                       : kind == 'I'              ? K::kInternational
                       : kind == 'Z'              ? K::kKana
                       : kind == 'U'              ? K::kUnprintable
                       : kind == 'P'              ? K::kModifier
                                                  : K::kIgnored;
    ASSERT_EQ(code->kind, expected) << std::hex << cp << " " << line;
    if (kind == 'S' || kind == 'G' || kind == 'I' || kind == 'Z') {
      ASSERT_EQ(code->inline_bytes, hex(fields[0])) << std::hex << cp << " " << line;
    }
    if (kind == 'I' || (kind == 'Z' && fields.size() > 1)) {
      ASSERT_EQ(code->extra, hex(fields[1])) << std::hex << cp << " " << line;
    }
    // These two kinds have no inline bytes: their first field is the extra part.
    if (kind == 'U' || kind == 'P') {
      ASSERT_EQ(code->extra, hex(fields[0])) << line;
    }
    if (kind == 'Z') {
      // A Z line without a third field stands for a kana that is not small.
      ASSERT_EQ(code->small_kana, fields.size() > 2 && fields[2] == "1") << line;
    }
    ++cp;
    ++lines;
  }
  // U+0100 to U+D7FF are 55040 code points and U+E000 to U+FFFF are 8192, together 63232. A file
  // cut short would pass every check in the loop and fail only here.
  EXPECT_EQ(lines, 63232u);
  EXPECT_FALSE(GeneralLegacyCode(0xD800));
  EXPECT_FALSE(GeneralLegacyCode(0xDFFF));
}

// General 97 (Jet 3) keys as Access wrote them into testIndexCodesV1997.mdb
// (tests/data/access/V1997), and what no such key shows.
TEST(IndexKeyText, General97AccentsAsNibblesAfterTheInlineCodes) {
  // In the expected keys, aÀa is 60 60 60 and then the nibbles 0, 2 for the plain letter, 3 for À,
  // and 0. Letters after the last accent add no nibble, and hyphens (1e) have none either: -ÁA-Á
  // ends in 0, 4, 2, 4 and two zeros that fill the byte. Without an accent only 00 follows. A
  // descending key has every byte inverted: 9f 82 9f fd 9f stands for 60 7d 60 02 60.
  struct Case {
    const char16_t* text;
    bool ascending;
    uint16_t code_page;
    const char* key;  // after the flag byte; empty: refused
    const char* refusal;
  };
  const Case cases[] = {
      {u"b", true, 1252, "6100", ""},
      {u"a\u00C0a", true, 1252, "6060600230", ""},
      {u"AA\u00C0AA", true, 1252, "6060606060022300", ""},
      {u"-\u00C1A-\u00C1", true, 1252, "1e60601e60042400", ""},
      {u"a\u20ACa", true, 1252, "60106000", ""},
      {u"a\u0178a", false, 1252, "9f829ffd9f", ""},
      {u"aB\u00C0", true, 1252, "", "U+0042 'B' under sort order 1033 version 0 (Jet 3): before an accented"},
      {u"a\u0416", true, 1252, "", "U+0416 '\u0416' under sort order 1033 version 0 (Jet 3): not a character of code page 1252"},
      {u"\u00E9", true, 1250, "", "code page 1250"},
  };
  for (const auto& c : cases) {
    KeyResult r = EncodeTextKey(c.text, c.ascending, JetVersion::kJet3, {1033, 0}, c.code_page);
    // An empty key marks a row that must be refused; only then is its refusal text used.
    if (*c.key) {
      ASSERT_TRUE(r.ok()) << c.key << ": " << r.refusal;
      EXPECT_EQ(util::ToHex(r.key), c.key);
    } else {
      ASSERT_FALSE(r.ok()) << c.refusal;
      EXPECT_NE(r.refusal.find(c.refusal), std::string::npos) << r.refusal;
    }
  }
}

// The key here includes the flag byte, 7f ascending or 80 descending. A null is one byte with no
// value after it, 00 or ff, which puts it first in ascending and last in descending order.
struct NumberCase {
  ColumnType type;
  Value value;
  bool ascending;
  const char* key;
};

TEST(IndexKeyValue, NumbersNullsAndBooleans) {
  // Integers are big-endian with the sign bit flipped, so that bytes compare as numbers do: 1 is
  // 80000001 and -1 is 7fffffff. Descending inverts the whole key, flag included: 7f80000001
  // becomes 807ffffffe. A negative double has all its bits inverted, so -1.0, bff0000000000000,
  // becomes 400fffffffffffff. Booleans store true as 00 and false as ff, and a null boolean gets
  // the key of false, not the null byte.
  const NumberCase cases[] = {
      {ColumnType::kLong, int32_t{1}, true, "7f80000001"},
      {ColumnType::kLong, int32_t{-1}, true, "7f7fffffff"},
      {ColumnType::kLong, int32_t{1}, false, "807ffffffe"},
      {ColumnType::kLong, std::monostate{}, true, "00"},
      {ColumnType::kLong, std::monostate{}, false, "ff"},
      {ColumnType::kInteger, int16_t{222}, true, "7f80de"},
      {ColumnType::kByte, uint8_t{2}, true, "7f02"},
      {ColumnType::kCurrency, Currency{35000}, true, "7f80000000000088b8"},
      {ColumnType::kDouble, 444.555, true, "7fc07bc8e147ae147b"},
      {ColumnType::kDouble, -1.0, true, "7f400fffffffffffff"},
      {ColumnType::kBoolean, true, true, "7f00"},
      {ColumnType::kBoolean, false, true, "7fff"},
      {ColumnType::kBoolean, std::monostate{}, true, "7fff"},
      {ColumnType::kBoolean, true, false, "80ff"},
  };
  for (const auto& c : cases) {
    Column column;
    column.type = c.type;
    KeyResult r = EncodeKeyValue(column, c.value, c.ascending, JetVersion::kJet4);
    ASSERT_TRUE(r.ok()) << r.refusal;
    EXPECT_EQ(util::ToHex(r.key), c.key) << ColumnTypeName(c.type);
  }
  Column numeric;
  numeric.type = ColumnType::kNumeric;
  // Even a default numeric value is refused rather than given a key.
  EXPECT_FALSE(EncodeKeyValue(numeric, Numeric{}, true, JetVersion::kJet4).ok());
}

}  // namespace
}  // namespace jet
