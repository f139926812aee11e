// Index keys against keys Access wrote: the vectors of tests/data/key-vectors
// and the worked examples of the format notes.
#include "jet/index/index_key.h"

#include "jet/index/index_code_tables.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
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

struct VectorOutcome {
  Bytes key;
  std::string refusal;  // empty when every column was encoded
};

VectorOutcome EncodeVector(const nlohmann::json& v) {
  JetVersion version = v["format"] == "Jet3" ? JetVersion::kJet3 : JetVersion::kJet4;
  SortOrder order{static_cast<uint16_t>(v["sort_order"].get<int>()), 0};
  VectorOutcome out;
  for (size_t i = 0; i < v["columns"].size() && out.refusal.empty(); ++i) {
    bool text = v["columns"][i] == "text";
    Column column = text ? TextColumn(order) : LongColumn();
    Value value = text ? Value(util::FromUtf8(v["values"][i].get<std::string>()))
                       : Value(v["values"][i].get<int32_t>());
    KeyResult r = EncodeKeyValue(column, value, true, version);
    if (!r.ok()) out.refusal = r.refusal;
    out.key.insert(out.key.end(), r.key.begin(), r.key.end());
  }
  return out;
}

std::vector<std::filesystem::path> VectorFiles() {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(
           std::filesystem::path(TAVI_TEST_DATA_DIR) / "key-vectors"))
    if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// Every key Access wrote, in every file of key-vectors, is reproduced byte
// for byte or refused with the character and sort order that stop it; none
// is wrong. Prints the figures per file, format and sort order.
TEST(IndexKeyVectors, EveryAccessKeyIsReproducedOrRefusedByCharacter) {
  const auto files = VectorFiles();
  ASSERT_GE(files.size(), 2u);
  for (const auto& file : files) {
    std::ifstream in(file);
    ASSERT_TRUE(in) << file;
    struct Counts {
      int equal = 0, refused = 0, wrong = 0;
    };
    std::map<std::string, Counts> counts;  // by format and sort order
    std::string line;
    while (std::getline(in, line)) {
      auto v = nlohmann::json::parse(line);
      Counts& c =
          counts[v["format"].get<std::string>() + " " + std::to_string(v["sort_order"].get<int>())];
      const VectorOutcome r = EncodeVector(v);
      if (!r.refusal.empty()) {
        ++c.refused;
        std::cout << "refused " << line << "\n  " << r.refusal << "\n";
        EXPECT_NE(r.refusal.find("sort order " + std::to_string(v["sort_order"].get<int>())),
                  std::string::npos)
            << r.refusal;
        continue;
      }
      const bool equal = util::ToHex(r.key) == v["key"].get<std::string>();
      EXPECT_TRUE(equal) << line << "\n  encoded " << util::ToHex(r.key);
      ++(equal ? c.equal : c.wrong);
    }
    for (const auto& [what, c] : counts)
      std::cout << file.filename().string() << " " << what << ": " << c.equal << " reproduced, "
                << c.refused << " refused, " << c.wrong << " wrong\n";
  }
}

// Every kanji of a key Access wrote under 1041 is in the ja-JP weight table,
// and the vectors holding it are reproduced: the table is held against each
// measured kanji. Prints how many distinct kanji that is.
TEST(IndexKeyVectors, EveryMeasuredKanjiIsInTheWeightTable) {
  std::set<char16_t> measured, missing;
  for (const auto& file : VectorFiles()) {
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
      auto v = nlohmann::json::parse(line);
      if (v["sort_order"] != 1041 || v["format"] != "Jet4") continue;
      bool kanji = false;
      for (const auto& value : v["values"]) {
        if (!value.is_string()) continue;
        for (char16_t c : util::FromUtf8(value.get<std::string>())) {
          if (c < 0x3400 || (c > 0x9FFF && c < 0xF900) || c > 0xFAFF) continue;
          kanji = true;
          (JaJpKanjiWeight(c) ? measured : missing).insert(c);
        }
      }
      if (!kanji) continue;
      const VectorOutcome r = EncodeVector(v);
      EXPECT_EQ(util::ToHex(r.key), v["key"].get<std::string>()) << line << "\n" << r.refusal;
    }
  }
  // The kanji keys of the format notes' table, each seen in a key Access
  // wrote, not all of them in the vectors above.
  std::ifstream table(std::filesystem::path(TAVI_TEST_DATA_DIR) / "key-vectors/kanji-1041.txt");
  ASSERT_TRUE(table);
  std::string line;
  size_t listed = 0;
  while (std::getline(table, line)) {
    if (line.empty() || line[0] == '#') continue;
    const char16_t kanji = static_cast<char16_t>(std::stoi(line.substr(0, 4), nullptr, 16));
    KeyResult r = EncodeTextKey(std::u16string(1, kanji), true, JetVersion::kJet4, {1041, 0});
    std::string bytes = line.substr(5, 4);
    std::transform(bytes.begin(), bytes.end(), bytes.begin(),
                   [](char c) { return std::tolower(c); });
    EXPECT_EQ(util::ToHex(r.key), bytes + "0100") << line << " " << r.refusal;
    measured.insert(kanji);
    ++listed;
  }
  EXPECT_EQ(listed, 74u);
  EXPECT_TRUE(missing.empty()) << missing.size() << " measured kanji have no weight";
  std::cout << measured.size() << " distinct kanji measured under 1041 are reproduced, "
            << missing.size() << " have no two-byte weight\n";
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

TEST(IndexKeyText, GeneralLegacyWorkedExamples) {
  for (const auto& c : kGeneralCases) {
    KeyResult r = EncodeTextKey(util::FromUtf8(c.utf8), true, JetVersion::kJet4, {1033, 0});
    if (std::string(c.key).empty()) {
      // The prolonged sound mark after a kana (corrections 1 and 2 of the notes).
      EXPECT_TRUE(r.ok());
      EXPECT_EQ(util::ToHex(r.key),
                "7f0e7f067f1e01020203"
                "0101ff9c0280ff8000");
      continue;
    }
    ASSERT_TRUE(r.ok()) << c.utf8 << ": " << r.refusal;
    EXPECT_EQ(util::ToHex(r.key), Compact(c.key)) << c.utf8;
  }
}

TEST(IndexKeyText, RefusalsNameTheCharacterAndTheSortOrder) {
  KeyResult swedish = EncodeTextKey(u"abc", true, JetVersion::kJet4, {1053, 0});
  EXPECT_FALSE(swedish.ok());
  EXPECT_NE(swedish.refusal.find("1053"), std::string::npos);
  // Under 1041 only what real keys show: "!" and the full-width "Ａ" are in
  // no key; U+3400 is a kanji whose ja-JP weight is longer than two bytes;
  // U+20BB7 is beyond U+FFFF.
  const struct {
    const char16_t* text;
    const char* refusal;
  } japanese[] = {
      {u"A!B", "U+0021 '!' under sort order 1041"},
      {u"\uFF21", "U+FF21 '\uFF21' under sort order 1041"},
      {u"\u65E5\u3400", "U+3400 '\u3400' under sort order 1041 version 0 (Jet 4): a kanji without"},
      {u"\U00020BB7\u7530", "surrogate U+D842"},
  };
  for (const auto& c : japanese) {
    KeyResult r = EncodeTextKey(c.text, true, JetVersion::kJet4, {1041, 0});
    ASSERT_FALSE(r.ok()) << c.refusal;
    EXPECT_NE(r.refusal.find(c.refusal), std::string::npos) << r.refusal;
  }
  EXPECT_TRUE(EncodeTextKey(u"\u65E5\u4ED8", true, JetVersion::kJet4, {1041, 0}).ok());
  // The one unprintable character a real 1041 key shows on its own
  // (MSysAccessStorage of access/ja/sort1041-sample.mdb).
  KeyResult dir_data = EncodeTextKey(
      u"\x03"
      u"DirData",
      true, JetVersion::kJet4, {1041, 0});
  ASSERT_TRUE(dir_data.ok()) << dir_data.refusal;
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
      {u"\u30FC", "prolonged sound mark at the start of the text"},
      {u"A\u30FC", "after U+0041 'A', which is not a kana"},
      {u"\u65E5\u30FC", "after U+65E5 '日', which is not a kana"},
      {u"\u30B3\u30FC\u30FC", "another prolonged sound mark"},
      {u"\u30F3\u30FC", "after U+30F3 'ン', a kana without a vowel"},
      {u"\u3053\u30FC", "after U+3053 'こ', a kana of another class"},  // hiragana
      {u"\uFF7A\u30FC", "after U+FF7A 'ｺ', a kana of another class"},   // half-width
      {u"\u30B3\uFF70", "U+FF70 'ｰ' under sort order"},                 // full-width
      {u"A\uFF70", "after U+0041 'A', which is not a kana"},
      {u"\u30B3-\u30FC", "after U+002D '-', which is not a kana"},
      {u"\u30B3\u30FD", "U+30FD 'ヽ' under sort order"},
      {u"\u3053\u309D", "after U+3053 'こ': its published code is that of a preceding"},
      {u"A\u3005", "U+3005 '々' under sort order"},
      {u"\u65E5\u3005\u3005", "U+3005 '々' under sort order"},
      {u"\u309B", "sound mark at the start of the text"},
      {u"\u30A6\u309B", "sound mark after U+30A6 'ウ'"},
      {u"\u30A6\uFF9E", "sound mark after U+30A6 'ウ'"},  // a half-width mark on a full-width kana
      {u"A\uFF9E", "U+FF9E 'ﾞ' under sort order"},
      {u"\uFF8A\uFF9E\uFF9E", "sound mark after U+FF9E 'ﾞ'"},
      {u"\uFF8A\uFF70\uFF9E", "sound mark after U+FF70 'ｰ'"},
      {u"\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2\u30A2"
       u"\u30A2",
       "15 kana positions: no real key shows more than 14"},
  };
  for (const auto& c : cases) {
    for (uint16_t lcid : {uint16_t{1033}, uint16_t{1041}}) {
      KeyResult r = EncodeTextKey(c.text, true, JetVersion::kJet4, {lcid, 0});
      ASSERT_FALSE(r.ok()) << c.refusal << " under " << lcid << ": " << util::ToHex(r.key);
      EXPECT_NE(r.refusal.find(c.refusal), std::string::npos) << r.refusal;
      EXPECT_NE(r.refusal.find(std::to_string(lcid)), std::string::npos) << r.refusal;
    }
  }
  // 々 after a kanji: the kanji's code again, extra byte 05 at its own
  // position, under 1041 (寿々木商店株式会社 in the format notes' measurement:
  // 7f 86 1b 86 1b ...); no key shows it under 1033.
  KeyResult repeated = EncodeTextKey(u"\u5BFF\u3005\u6728", true, JetVersion::kJet4, {1041, 0});
  ASSERT_TRUE(repeated.ok()) << repeated.refusal;
  EXPECT_EQ(util::ToHex(repeated.key).substr(0, 8), "861b861b");
  EXPECT_EQ(util::ToHex(repeated.key).substr(12), "01020500");
  EXPECT_FALSE(EncodeTextKey(u"\u5BFF\u3005", true, JetVersion::kJet4, {1033, 0}).ok());
  // The members of the classes real keys show, measured or not, are encoded:
  // ー after a full-size katakana of each vowel row, voiced or not (ク and グ
  // are in no key), after a small katakana (ュ, ョ), ｰ after a half-width
  // katakana with or without a voiced mark, 14 kana positions.
  for (uint16_t lcid : {uint16_t{1033}, uint16_t{1041}}) {
    for (const char16_t* ok :
         {u"\u30B3\u30FC\u30C9", u"\u30C7\u30FC\u30BF", u"\u30AC", u"\u30EA\u30FC",
          u"\u30AF\u30FC\u30EB", u"\u30B0\u30FC", u"\u30CB\u30E5\u30FC\u30B9",
          u"\u30B7\u30E7\u30FC", u"\uFF7A\uFF70", u"\uFF8C\uFF9F\uFF70",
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
  auto hex = [](const std::string& field) {
    std::string digits = field.size() % 2 ? "0" + field : field;
    Bytes out;
    for (size_t i = 0; i < digits.size(); i += 2)
      out.push_back(static_cast<uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
  };
  std::string line;
  uint32_t cp = 0x100;
  size_t lines = 0;
  while (std::getline(in, line)) {
    if (cp == 0xD800) cp = 0xE000;
    ASSERT_LT(cp, 0x10000u);
    std::vector<std::string> fields(1);
    for (char ch : line.substr(1)) {
      if (ch == ',')
        fields.emplace_back();
      else
        fields.back() += ch;
    }
    auto code = GeneralLegacyCode(static_cast<char16_t>(cp));
    ASSERT_TRUE(code) << std::hex << cp;
    const char kind = line[0];
    using K = CharCode::Kind;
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
    if (kind == 'U' || kind == 'P') {
      ASSERT_EQ(code->extra, hex(fields[0])) << line;
    }
    if (kind == 'Z') {
      ASSERT_EQ(code->small_kana, fields.size() > 2 && fields[2] == "1") << line;
    }
    ++cp;
    ++lines;
  }
  EXPECT_EQ(lines, 63232u);
  EXPECT_FALSE(GeneralLegacyCode(0xD800));
  EXPECT_FALSE(GeneralLegacyCode(0xDFFF));
}

// The compiled-in kanji weights (a compact form made by
// jet/data/make_index_codes_1041_kanji.py) against every line of the
// measurement, and nothing more: any other character has no weight.
TEST(IndexCodeTables, JaJpWeightsMatchTheMeasurementForEveryCodePoint) {
  std::ifstream in(std::filesystem::path(TAVI_CODE_TABLE_DIR) / "ja_jp_kanji_weights.txt");
  ASSERT_TRUE(in);
  std::map<char16_t, uint16_t> measured;
  std::string line;
  while (std::getline(in, line))
    measured[static_cast<char16_t>(std::stoi(line.substr(0, 4), nullptr, 16))] =
        static_cast<uint16_t>(std::stoi(line.substr(5, 4), nullptr, 16));
  ASSERT_EQ(measured.size(), 6966u);
  for (uint32_t c = 0; c < 0x10000; ++c) {
    auto it = measured.find(static_cast<char16_t>(c));
    auto weight = JaJpKanjiWeight(static_cast<char16_t>(c));
    if (it == measured.end()) {
      ASSERT_FALSE(weight) << std::hex << c;
    } else {
      ASSERT_TRUE(weight) << std::hex << c;
      ASSERT_EQ(*weight, it->second) << std::hex << c;
    }
  }
  // The letters' weights likewise, both cases alike.
  std::ifstream letters(std::filesystem::path(TAVI_CODE_TABLE_DIR) / "ja_jp_letter_weights.txt");
  size_t count = 0;
  while (std::getline(letters, line)) {
    const auto letter = static_cast<char16_t>(std::stoi(line.substr(0, 4), nullptr, 16));
    EXPECT_EQ(JaJpLetterWeight(letter),
              static_cast<uint16_t>(std::stoi(line.substr(5, 4), nullptr, 16)))
        << line;
    EXPECT_EQ(JaJpLetterWeight(letter), JaJpLetterWeight(letter ^ 0x20)) << line;
    ++count;
  }
  EXPECT_EQ(count, 52u);
  EXPECT_FALSE(JaJpLetterWeight(u'1'));
}

// General 97 (Jet 3) keys as Access wrote them into testIndexCodesV1997.mdb
// (tests/data/access/V1997), and what no such key shows.
TEST(IndexKeyText, General97AccentsAsNibblesAfterTheInlineCodes) {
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
      {u"aB\u00C0", true, 1252, "",
       "U+0042 'B' under sort order 1033 version 0 (Jet 3): before an accented"},
      {u"a\u0416", true, 1252, "",
       "U+0416 '\u0416' under sort order 1033 version 0 (Jet 3): not a character of code page "
       "1252"},
      {u"\u00E9", true, 1250, "", "code page 1250"},
  };
  for (const auto& c : cases) {
    KeyResult r = EncodeTextKey(c.text, c.ascending, JetVersion::kJet3, {1033, 0}, c.code_page);
    if (*c.key) {
      ASSERT_TRUE(r.ok()) << c.key << ": " << r.refusal;
      EXPECT_EQ(util::ToHex(r.key), c.key);
    } else {
      ASSERT_FALSE(r.ok()) << c.refusal;
      EXPECT_NE(r.refusal.find(c.refusal), std::string::npos) << r.refusal;
    }
  }
}

// Japanese (1041) in Jet 3: the ja-JP weights, then the empty separators,
// as the Jet 3 vectors show for letters (in either case); kanji less 0x4400
// (the wider measurement); what no Jet 3 key shows is refused.
TEST(IndexKeyText, Japanese97IsTheJaJpWeightsOfLettersAndKanji) {
  struct Case {
    const char16_t* text;
    bool ascending;
    const char* key;  // after the flag byte; empty: refused
    const char* refusal;
  };
  const Case cases[] = {
      {u"Forms", true, "0e230e7c0e8a0e510e910101010100", ""},  // text-keys.jsonl
      {u"fORMS", true, "0e230e7c0e8a0e510e910101010100", ""},
      {u"\u6255", true, "8a3a0101010100", ""},  // 払: Jet 4 8b3a less 0100
      {u"Z  ", true, "0ea90101010100", ""},
      {u"MSys1", true, "", "U+0031 '1' under sort order 1041 version 0 (Jet 3)"},
      {u"a b", true, "", "U+0020 ' '"},
      {u"\u30A2", true, "", "U+30A2"},
      {u"\u3400", true, "", "U+3400"},
      {u"Forms", false, "", "descending text under sort order 1041 version 0 (Jet 3)"},
  };
  for (const auto& c : cases) {
    KeyResult r = EncodeTextKey(c.text, c.ascending, JetVersion::kJet3, {1041, 0}, 932);
    if (*c.key) {
      ASSERT_TRUE(r.ok()) << c.key << ": " << r.refusal;
      EXPECT_EQ(util::ToHex(r.key), c.key);
    } else {
      ASSERT_FALSE(r.ok()) << c.refusal << ": " << util::ToHex(r.key);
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
