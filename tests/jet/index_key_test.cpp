// Index keys against keys Access wrote: the vectors of tests/data/key-vectors
// and the worked examples of the format notes.
#include "jet/index_key.h"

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

TEST(IndexKeyVectors, EveryAccessKeyIsReproducedOrRefusedByCharacter) {
  std::ifstream in(std::filesystem::path(TAVI_TEST_DATA_DIR) / "key-vectors/text-keys.jsonl");
  ASSERT_TRUE(in);
  int equal = 0, refused = 0, total = 0;
  std::string line;
  while (std::getline(in, line)) {
    auto v = nlohmann::json::parse(line);
    ++total;
    JetVersion version = v["format"] == "Jet3" ? JetVersion::kJet3 : JetVersion::kJet4;
    SortOrder order{static_cast<uint16_t>(v["sort_order"].get<int>()), 0};
    Bytes key;
    std::string refusal;
    for (size_t i = 0; i < v["columns"].size() && refusal.empty(); ++i) {
      bool text = v["columns"][i] == "text";
      Column column = text ? TextColumn(order) : LongColumn();
      Value value = text ? Value(util::FromUtf8(v["values"][i].get<std::string>()))
                         : Value(v["values"][i].get<int32_t>());
      KeyResult r = EncodeKeyValue(column, value, true, version);
      if (!r.ok()) refusal = r.refusal;
      key.insert(key.end(), r.key.begin(), r.key.end());
    }
    if (!refusal.empty()) {
      ++refused;
      std::cout << "refused " << line << "\n  " << refusal << "\n";
      // Jet 3 under 1041 has no tables at all; everything else names the character.
      const char* expected = version == JetVersion::kJet3 ? "sort order 1041" : "character U+";
      EXPECT_NE(refusal.find(expected), std::string::npos) << refusal;
      continue;
    }
    EXPECT_EQ(util::ToHex(key), v["key"].get<std::string>()) << line;
    if (util::ToHex(key) == v["key"]) ++equal;
  }
  std::cout << total << " vectors: " << equal << " equal, " << refused << " refused\n";
  EXPECT_EQ(total, equal + refused);
}

struct TextCase {
  const char* utf8;
  const char* key;  // hex after the flag byte; empty: refused
};

// Worked examples of the notes (section 6.5 of the format guide). The kanji
// ones need the CJK block of the General table, which is not carried here.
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
    {"漢字", ""},
    {"元払", ""},
    {"abc   ", "4a4c4d0100"},
};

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
      if (std::string(c.utf8) == "コード") {
        // The prolonged sound mark after a kana (corrections 1 and 2 of the notes).
        EXPECT_TRUE(r.ok());
        EXPECT_EQ(util::ToHex(r.key), "7f0e7f067f1e01020203" "0101ff9c0280ff8000");
      } else {
        EXPECT_FALSE(r.ok()) << c.utf8;
        EXPECT_NE(r.refusal.find("sort order 1033 version 0"), std::string::npos) << r.refusal;
      }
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
  KeyResult japanese = EncodeTextKey(u"A.B", true, JetVersion::kJet4, {1041, 0});
  EXPECT_FALSE(japanese.ok());
  EXPECT_NE(japanese.refusal.find("U+002E '.'"), std::string::npos) << japanese.refusal;
  EXPECT_NE(japanese.refusal.find("1041"), std::string::npos);
  KeyResult kanji = EncodeTextKey(u"\u6F22", true, JetVersion::kJet4, {1041, 0});
  EXPECT_NE(kanji.refusal.find("U+6F22"), std::string::npos) << kanji.refusal;
  EXPECT_TRUE(EncodeTextKey(u"\u65E5\u4ED8", true, JetVersion::kJet4, {1041, 0}).ok());
}

struct NumberCase {
  ColumnType type;
  Value value;
  bool ascending;
  const char* key;
};

TEST(IndexKeyValue, NumbersNullsAndBooleans) {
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
  EXPECT_FALSE(EncodeKeyValue(numeric, Numeric{}, true, JetVersion::kJet4).ok());
}

}  // namespace
}  // namespace jet
