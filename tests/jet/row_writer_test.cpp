/*
 * Checks the bytes the row encoder produces, either against literals worked out by hand or against
 * rows cut from fixture pages. A test builds a TableDef with Col and one cell per column in the
 * same order, then hands both to EncodeRow. Single values go through EncodeCellValue and text
 * through EncodeJet4Text, so a wrong row can be traced to a wrong field. ReplaceVariableSlot,
 * which patches a parsed row, is held to the same bytes as encoding the row afresh. Refusals are
 * expected as Error, mostly with a check of its kind. The tests share no state and can run in any
 * order.
 */
#include "jet/page/row_writer.h"

#include <gtest/gtest.h>

#include "jet/base/error.h"
#include "jet/page/text_writer.h"
#include "tests/jet/fixture_page.h"

namespace jet {
namespace {

using testing::FixtureRow;
using testing::ReadFixturePage;

// The argument order matters, since var_index and fixed_offset are both uint16_t and would swap
// silently. fixed_offset counts from the end of the two-byte column count that opens a row, so a
// column at offset 1 starts at row byte 3. For a variable column it is var_index that picks the
// slot. Bit 0x01 of extra_flags lets text be compressed.
Column Col(std::u16string name, ColumnType type, uint16_t number, uint8_t flags, uint16_t length,
           uint16_t var_index = 0, uint16_t fixed_offset = 0, uint8_t extra_flags = 0) {
  Column c;
  c.name = std::move(name);
  c.type = type;
  c.number = number;
  c.flags = flags;
  c.length = length;
  c.var_index = var_index;
  c.fixed_offset = fixed_offset;
  c.extra_flags = extra_flags;
  return c;
}

// The two flag values differ in bit 0x01, which marks the column as fixed.
constexpr uint8_t kFixedCol = 0x03;
constexpr uint8_t kVarCol = 0x02;

// testV2000.mdb Table1 (TDEF page 24): two text columns, A compressible, and
// every fixed type; I is a Yes/No.
TableDef Table1() {
  TableDef t;
  t.tdef_page = 24;
  t.max_cols = 9;
  t.num_var = 2;
  t.columns = {
      Col(u"A", ColumnType::kText, 0, kVarCol, 100, 0, 0, 0x01),
      Col(u"B", ColumnType::kText, 1, kVarCol, 200, 1, 0),
      Col(u"C", ColumnType::kByte, 2, kFixedCol, 1, 2, 0),
      Col(u"D", ColumnType::kInteger, 3, kFixedCol, 2, 2, 1),
      Col(u"E", ColumnType::kLong, 4, kFixedCol, 4, 2, 3),
      Col(u"F", ColumnType::kDouble, 5, kFixedCol, 8, 2, 7),
      Col(u"G", ColumnType::kDateTime, 6, kFixedCol, 8, 2, 15),
      Col(u"H", ColumnType::kCurrency, 7, kFixedCol, 8, 2, 23),
      Col(u"I", ColumnType::kBoolean, 8, kFixedCol, 1, 2, 0),
  };
  return t;
}

TEST(RowWriter, ReproducesAccessRowsOfTestV2000Table1) {
  const auto page = ReadFixturePage("access/V2000/testV2000.mdb", 27);
  const TableDef t = Table1();
  // Row 1: ("a", "b", 0, 0, 0, 0.0, 1981-12-12, 0, No): Access' layout exactly.
  std::vector<RowCell> row1 = {
      Value(u"a"),       Value(u"b"), Value(uint8_t{0}),        Value(int16_t{0}),
      Value(int32_t{0}), Value(0.0),  Value(DateTime{29932.0}), Value(Currency{0}),
      Value(false)};
  EXPECT_EQ(EncodeRow(t, row1), FixtureRow(page, 1));
  // Row 0 carries two zero bytes between its variable data and the EOD field
  // (the row was longer once); padded to its span, the row is byte-identical.
  std::vector<RowCell> row0 = {
      Value(u"abcdefg"),        Value(u"hijklmnop"),       Value(uint8_t{2}),
      Value(int16_t{222}),      Value(int32_t{333333333}), Value(444.555),
      Value(DateTime{27293.0}), Value(Currency{35000}),    Value(true)};
  const auto access_row0 = FixtureRow(page, 0);
  // The encoder's row has 70 bytes: 2 for the column count, 31 fixed, 9 for A compressed, 18 for B
  // plain, 2 for EOD, 4 for two slots, 2 for the slot count and 2 for the mask.
  EXPECT_EQ(EncodeRow(t, row0).size(), access_row0.size() - 2);
  // The third argument is a minimum length; the encoder fills up to it with zeros placed after the
  // variable data.
  EXPECT_EQ(EncodeRow(t, row0, access_row0.size()), access_row0);
}

// delColTestV2000.mdb Table1: column 1 (fixed, offset 4) and column 4
// (variable slot 1) were deleted; max_cols 6, num_var 3 stay.
TEST(RowWriter, DeletedColumnsLeaveGapsInFixedAreaSlotsAndMask) {
  TableDef t;
  // Both counts include the deleted columns. They set the width of the mask and the number of
  // slots, so taking them from the four columns left would shift the trailer.
  t.max_cols = 6;
  t.num_var = 3;
  t.columns = {Col(u"id", ColumnType::kLong, 0, kFixedCol, 4, 0, 0),
               Col(u"id2", ColumnType::kLong, 2, kFixedCol, 4, 0, 8),
               Col(u"data", ColumnType::kText, 3, kVarCol, 100, 0, 0, 0x01),
               Col(u"data2", ColumnType::kText, 5, kVarCol, 100, 2, 0, 0x01)};
  std::vector<RowCell> cells = {Value(int32_t{0}), Value(int32_t{2}), Value(u"foo"),
                                Value(u"foo2")};
  // The fixed area ends at 8 + 4 = 12, so variable data starts at 2 + 12 = 0x0E. Compressed "foo"
  // takes 5 bytes, up to 0x13, and "foo2" takes 6, up to 0x19. The empty slot 1 repeats the start
  // of slot 2, which gives it length zero. Mask bits follow column numbers, not positions: 1 + 4 +
  // 8 + 32 = 0x2D.
  const Bytes expected = {0x06, 0x00,  // 6 columns
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x00, 0x00,                          // id, deleted column's bytes
                          0x02, 0x00, 0x00, 0x00,              // id2
                          0xFF, 0xFE, 'f',  'o',  'o',         // slot 0 at 0x0E
                          0xFF, 0xFE, 'f',  'o',  'o',  '2',   // slot 2 at 0x13 (slot 1 empty)
                          0x19, 0x00,                          // EOD
                          0x13, 0x00, 0x13, 0x00, 0x0E, 0x00,  // slots 2, 1, 0
                          0x03, 0x00,                          // 3 slots
                          0x2D};                               // columns 0, 2, 3, 5
  EXPECT_EQ(EncodeRow(t, cells), expected);
  // The Access rows were written before the deletions and still hold the
  // deleted columns' data. With those two columns put back, the encoder
  // writes Access' bytes exactly.
  t.columns.insert(t.columns.begin() + 1, Col(u"gone", ColumnType::kLong, 1, kFixedCol, 4, 0, 4));
  // Index 4 already counts the column inserted just before, so the list ends up in column-number
  // order, matching the six cells below.
  t.columns.insert(t.columns.begin() + 4,
                   Col(u"gone2", ColumnType::kText, 4, kVarCol, 100, 1, 0, 0x01));
  const auto page = ReadFixturePage("access/V2000/delColTestV2000.mdb", 29);
  EXPECT_EQ(
      EncodeRow(t, std::vector<RowCell>{Value(int32_t{0}), Value(int32_t{1}), Value(int32_t{2}),
                                        Value(u"foo"), Value(u"foo_deleted"), Value(u"foo2")}),
      FixtureRow(page, 0));
  EXPECT_EQ(
      EncodeRow(t, std::vector<RowCell>{Value(int32_t{3}), Value(int32_t{4}), Value(int32_t{5}),
                                        Value(u"bar"), Value(u"bar_deleted"), Value(u"bar2")}),
      FixtureRow(page, 1));
}

TEST(RowWriter, TableWithoutVariableSlotsHasNoVariableTrailer) {
  TableDef t;
  t.max_cols = 3;
  t.columns = {Col(u"n", ColumnType::kInteger, 0, kFixedCol, 2, 0, 0),
               Col(u"yes", ColumnType::kBoolean, 1, kFixedCol, 1, 0, 0),
               Col(u"b", ColumnType::kByte, 2, kFixedCol, 1, 0, 2)};
  // The mask is 0x03: bit 0 for n, bit 1 because the Yes/No is true, and bit 2 clear because b is
  // NULL. The NULL byte column still gets its zero byte.
  EXPECT_EQ(EncodeRow(t, std::vector<RowCell>{Value(int16_t{-2}), Value(true), Value()}),
            (Bytes{0x03, 0x00, 0xFE, 0xFF, 0x00, 0x03}));
  // Padding goes before the null mask, the only trailer.
  EXPECT_EQ(EncodeRow(t, std::vector<RowCell>{Value(), Value(false), Value(uint8_t{7})}, 8),
            (Bytes{0x03, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x04}));
}

// The fixed area ends at 2 + 4 = 6, and with no variable data EOD and both slots all hold 6. The
// empty string and the NULL are therefore alike in the slot table, and only mask bit 0 tells them
// apart.
TEST(RowWriter, NullsAndEmptyStrings) {
  TableDef t;
  t.max_cols = 3;
  t.num_var = 2;
  t.columns = {Col(u"a", ColumnType::kText, 0, kVarCol, 20, 0),
               Col(u"b", ColumnType::kText, 1, kVarCol, 20, 1),
               Col(u"n", ColumnType::kLong, 2, kFixedCol, 4, 0, 0)};
  // The fixed area is there even when its only column is NULL; "" is a
  // present, zero-length slot; NULL leaves the mask bit clear.
  EXPECT_EQ(EncodeRow(t, std::vector<RowCell>{Value(u""), Value(), Value()}),
            (Bytes{0x03, 0x00, 0, 0, 0, 0, 0x06, 0x00, 0x06, 0x00, 0x06, 0x00, 0x02, 0x00, 0x01}));
}

// The stored bytes are those of the field alone, without column count, slots or mask.
struct ValueCase {
  const char* name;
  Column column;
  Value value;
  Bytes stored;
};

TEST(RowWriter, EncodesEveryColumnType) {
  Numeric decimal;
  decimal.precision = 18;
  decimal.negative = true;
  // The words are least significant first here and most significant first in the row, though each
  // keeps its little-endian bytes. The stored form has a fourth word, which comes first and is
  // zero. So 0x0A lands at byte 9 and 0x01020304 fills the last four bytes as 04 03 02 01.
  decimal.magnitude = {0x01020304, 0x0A, 0};
  // 17 bytes are one sign byte and four words of four.
  Column decimal_col = Col(u"dec", ColumnType::kNumeric, 0, kFixedCol, 17);
  decimal_col.precision = 18;
  Guid guid;
  // Sixteen distinct bytes, so that any reordering of the parts of the GUID would show.
  for (uint8_t i = 0; i < 16; ++i) guid.bytes[i] = i;
  // clang-format off
  const ValueCase cases[] = {
    {"byte",      Col(u"c", ColumnType::kByte, 0, kFixedCol, 1),      Value(uint8_t{200}),          {0xC8}},
    {"byte<-int", Col(u"c", ColumnType::kByte, 0, kFixedCol, 1),      Value(int32_t{255}),          {0xFF}},
    {"integer",   Col(u"c", ColumnType::kInteger, 0, kFixedCol, 2),   Value(int16_t{-300}),         {0xD4, 0xFE}},
    {"long",      Col(u"c", ColumnType::kLong, 0, kFixedCol, 4),      Value(int32_t{333333333}),    {0x55, 0x43, 0xDE, 0x13}},
    {"long<-int", Col(u"c", ColumnType::kLong, 0, kFixedCol, 4),      Value(int16_t{-1}),           {0xFF, 0xFF, 0xFF, 0xFF}},
    {"currency",  Col(u"c", ColumnType::kCurrency, 0, kFixedCol, 8),  Value(Currency{35000}),       {0xB8, 0x88, 0, 0, 0, 0, 0, 0}},
    {"single",    Col(u"c", ColumnType::kSingle, 0, kFixedCol, 4),    Value(1.5f),                  {0, 0, 0xC0, 0x3F}},
    {"single<-d", Col(u"c", ColumnType::kSingle, 0, kFixedCol, 4),    Value(0.25),                  {0, 0, 0x80, 0x3E}},
    {"double",    Col(u"c", ColumnType::kDouble, 0, kFixedCol, 8),    Value(444.555),               {0x7B, 0x14, 0xAE, 0x47, 0xE1, 0xC8, 0x7B, 0x40}},
    {"datetime",  Col(u"c", ColumnType::kDateTime, 0, kFixedCol, 8),  Value(DateTime{27293.0}),     {0, 0, 0, 0, 0x40, 0xA7, 0xDA, 0x40}},
    {"guid",      Col(u"c", ColumnType::kGuid, 0, kFixedCol, 16),     Value(guid),                  {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    // Sign byte, then the 128-bit magnitude as four LE words, high word first
    // (layout of fixedNumericTestV2000.mdb, where 4 is 00 x12 04 00 00 00).
    {"numeric",   decimal_col,                                        Value(decimal),               {0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}},
    {"binary",    Col(u"c", ColumnType::kBinary, 0, kVarCol, 10),     Value(Bytes{1, 2, 3}),        {1, 2, 3}},
    {"fixed bin", Col(u"c", ColumnType::kBinary, 0, kFixedCol, 4),    Value(Bytes{1, 2}),           {1, 2, 0, 0}},
    {"text",      Col(u"c", ColumnType::kText, 0, kVarCol, 20),       Value(u"abc"),                {'a', 0, 'b', 0, 'c', 0}},
    // A fixed text column fills its size with spaces, never compressed.
    {"fixed txt", Col(u"c", ColumnType::kText, 0, kFixedCol, 6, 0, 0, 0x01), Value(u"N"),          {'N', 0, ' ', 0, ' ', 0}},
  };
  // clang-format on
  for (const auto& c : cases) {
    // Adds the case name to a failure, which would otherwise show only the bytes.
    SCOPED_TRACE(c.name);
    // The arrow cases show that a value of another numeric type is accepted when the column can
    // hold it exactly, such as 255 in a byte or 0.25 in a single.
    EXPECT_EQ(EncodeCellValue(c.column, c.value), c.stored);
  }
}

struct TextCase {
  const char* name;
  std::u16string text;
  // Stands for bit 0x01 of the column's extra_flags.
  bool compressible_column;
  Bytes stored;
};

TEST(RowWriter, TextCompressionRule) {
  // 1024 characters is the longest text that is still compressed; one more makes the whole value
  // plain.
  const std::u16string kilo(1024, u'x');
  const std::u16string over(1025, u'x');
  Bytes kilo_compressed = {0xFF, 0xFE};
  kilo_compressed.insert(kilo_compressed.end(), 1024, 'x');
  // clang-format off
  const TextCase cases[] = {
    {"3 latin-1 chars",    u"\u00e4bc", true,  {0xFF, 0xFE, 0xE4, 'b', 'c'}},
    {"flag off",           u"abc",      false, {'a', 0, 'b', 0, 'c', 0}},
    {"2 chars stay plain", u"ab",       true,  {'a', 0, 'b', 0}},
    {"above U+00FF",       u"ab\u0416", true,  {'a', 0, 'b', 0, 0x16, 0x04}},
    {"U+0000 stays plain", std::u16string(u"a\0b", 3), true, {'a', 0, 0, 0, 'b', 0}},
    {"empty",              u"",         true,  {}},
    // A plain value that starts with U+FEFF is marked so it cannot pass for
    // the compressed form: FF FE, a 0x00 switch to two-byte characters.
    {"leading U+FEFF",     u"\ufeffz",  false, {0xFF, 0xFE, 0x00, 0xFF, 0xFE, 'z', 0}},
    {"1024 chars",         kilo,        true,  kilo_compressed},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Text is compressed only if the column allows it, it has 3 to 1024 characters and all of them
    // lie in U+0001..U+00FF. U+0000 is shut out because a zero byte inside compressed text
    // switches to two-byte characters. For "abc" the marker and three bytes make 5 instead of 6;
    // for "ab" both forms would take 4.
    EXPECT_EQ(EncodeJet4Text(c.text, c.compressible_column), c.stored);
  }
  // Plain storage takes two bytes a character, so 1025 characters give 2050 bytes.
  EXPECT_EQ(EncodeJet4Text(over, true).size(), 2 * over.size());
}

TEST(RowWriter, RefusesValuesThatDoNotFitTheirColumn) {
  // Each column is called Name so that the loop can look for it, in quotes, in the error message.
  struct BadCase {
    const char* name;
    Column column;
    Value value;
  };
  // clang-format off
  const BadCase cases[] = {
    {"text too long",   Col(u"Name", ColumnType::kText, 0, kVarCol, 4),      Value(u"abc")},
    {"byte range",      Col(u"Name", ColumnType::kByte, 0, kFixedCol, 1),    Value(int16_t{256})},
    {"integer range",   Col(u"Name", ColumnType::kInteger, 0, kFixedCol, 2), Value(int32_t{40000})},
    {"wrong kind",      Col(u"Name", ColumnType::kLong, 0, kFixedCol, 4),    Value(u"1")},
    {"inexact single",  Col(u"Name", ColumnType::kSingle, 0, kFixedCol, 4),  Value(0.1)},
    {"binary too long", Col(u"Name", ColumnType::kBinary, 0, kVarCol, 2),    Value(Bytes{1, 2, 3})},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      EncodeCellValue(c.column, c.value);
      // Reached only when the encoder did not throw; unlike FAIL, it lets the remaining cases run.
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kInvalidArgument);
      EXPECT_NE(std::string(e.what()).find("\"Name\""), std::string::npos) << e.what();
    }
  }
}

TEST(RowWriter, RefusesRowsLongerThanAPageAllows) {
  TableDef t;
  t.max_cols = 9;
  t.num_var = 9;
  std::vector<RowCell> cells;
  // The character is above U+00FF, so 255 of them fill the 510-byte column exactly. Each value is
  // valid by itself, and only the sum, 9 * 510 = 4590 bytes, breaks the row limit.
  for (uint16_t i = 0; i < 9; ++i) {
    t.columns.push_back(Col(u"t", ColumnType::kText, i, kVarCol, 510, i));
    cells.push_back(Value(std::u16string(255, u'\u3042')));  // 510 bytes each
  }
  try {
    EncodeRow(t, cells);
    FAIL() << "accepted a row of more than 4060 bytes";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kInvalidArgument);
  }
  // The two dropped values become NULL cells, because the encoder wants one cell per column. Seven
  // texts take 3570 bytes, and the column count, EOD, nine slots, slot count and mask add 26,
  // giving 3596.
  cells.resize(7);
  for (int i = 0; i < 2; ++i) cells.push_back(Value());
  EXPECT_LE(EncodeRow(t, cells).size(), kJet4MaxRowSize);
}

// Replacing one slot of a row Access wrote gives, byte for byte, the row the
// encoder makes of the same values with that one value changed; padded to
// the old span, the row keeps its length. Row 0 of testV2000.mdb's Table1
// carries two bytes of padding before its EOD.
TEST(RowWriter, ReplacingAVariableSlotKeepsEveryOtherByte) {
  const auto page = ReadFixturePage("access/V2000/testV2000.mdb", 27);
  const TableDef t = Table1();
  const auto access_row0 = FixtureRow(page, 0);
  const RowLayout layout = ParseRowLayout(access_row0, t, JetVersion::kJet4, 27);
  struct Case {
    size_t column;
    std::u16string text;
  };
  // Both slots are tried with text that is empty, shorter and longer than the old one. Changing
  // slot 0 also moves the data of slot 1 behind it, so the offsets must follow.
  const Case cases[] = {
      {0, u""},
      {0, u"abc"},
      {0, u"abcdefg"},
      {0, u"a much longer text than before"},
      {1, u""},
      {1, u"x"},
      {1, u"hijklmnopqrstuvwxyz"},
  };
  for (const Case& c : cases) {
    std::vector<RowCell> cells = {
        Value(u"abcdefg"),        Value(u"hijklmnop"),       Value(uint8_t{2}),
        Value(int16_t{222}),      Value(int32_t{333333333}), Value(444.555),
        Value(DateTime{27293.0}), Value(Currency{35000}),    Value(true)};
    cells[c.column] = Value(c.text);
    const Column& column = t.columns[c.column];
    // The replacement takes bytes already encoded for the column: "abc" becomes 5 compressed bytes
    // in column 0, while "x" becomes 2 plain bytes in column 1.
    const Bytes slot = EncodeCellValue(column, c.text);
    SCOPED_TRACE("column " + std::to_string(c.column) + " takes " + std::to_string(c.text.size()) +
                 " characters");
    // Without a minimum length the old padding goes too: putting back the same "abcdefg" gives 70
    // bytes, not the 72 that were stored.
    EXPECT_EQ(ReplaceVariableSlot(layout, column.var_index, slot), EncodeRow(t, cells));
    const Bytes padded = ReplaceVariableSlot(layout, column.var_index, slot, access_row0.size());
    EXPECT_EQ(padded, EncodeRow(t, cells, access_row0.size()));
    // The old span is a floor, not a cap. Emptying column 0 leaves 61 bytes, padded to 72; its
    // 30-character text needs 32 bytes and makes a row of 93, which gets no padding.
    EXPECT_GE(padded.size(), access_row0.size());
  }
}

TEST(RowWriter, ReplacingAVariableSlotRefusesARowTooLongAndAMissingSlot) {
  const auto page = ReadFixturePage("access/V2000/testV2000.mdb", 27);
  const TableDef t = Table1();
  const RowLayout layout = ParseRowLayout(FixtureRow(page, 1), t, JetVersion::kJet4, 27);
  // The first pair names a real slot but fills the whole row limit with its data alone. The second
  // is short enough to fit, so only its slot number can be the cause: this table has slots 0 and
  // 1.
  for (const auto& [slot, size] : {std::pair<size_t, size_t>{1, kJet4MaxRowSize}, {2, 2}}) {
    try {
      ReplaceVariableSlot(layout, slot, Bytes(size, 0x41));
      ADD_FAILURE() << "slot " << slot << " took " << size << " bytes";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kInvalidArgument) << e.what();
    }
  }
}

TEST(RowWriter, LongValueColumnsTakeTheirFieldOnly) {
  TableDef t;
  t.max_cols = 1;
  t.num_var = 1;
  t.columns = {Col(u"memo", ColumnType::kMemo, 0, kVarCol, 0, 0)};
  // The field is 15 bytes long and goes into the slot as it stands.
  const LongValueField field{{0x03, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 'x', 'y', 'z'}};
  Bytes expected = {0x01, 0x00};
  expected.insert(expected.end(), field.stored.begin(), field.stored.end());
  // EOD is 2 + 15 = 0x11, slot 0 starts at 2, the slot count is 1, and the mask has bit 0 set.
  expected.insert(expected.end(), {0x11, 0x00, 0x02, 0x00, 0x01, 0x00, 0x01});
  EXPECT_EQ(EncodeRow(t, std::vector<RowCell>{field}), expected);
  // A plain text value is refused even though it is short, since the encoder does not build the
  // long-value field itself. NULL needs no field, so an ordinary empty Value is accepted for it
  // below.
  EXPECT_THROW(EncodeRow(t, std::vector<RowCell>{Value(u"xyz")}), Error);
  EXPECT_EQ(EncodeRow(t, std::vector<RowCell>{Value()}),
            (Bytes{0x01, 0x00, 0x02, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00}));
}

TEST(RowWriter, RefusesDefinitionsOutOfRange) {
  TableDef t;
  t.max_cols = 1;
  t.num_var = 1;
  // Column numbers start at 0, so with max_cols 1 the number 1 has no bit in the mask.
  t.columns = {Col(u"a", ColumnType::kText, 1, kVarCol, 10, 0)};
  try {
    EncodeRow(t, std::vector<RowCell>{Value()});
    FAIL();
  } catch (const Error& e) {
    // A bad definition is reported as kDamaged, apart from the kInvalidArgument used for values
    // that do not fit.
    EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
  }
  // The number is put right first, so that the slot index, 1 where only slot 0 exists, is the sole
  // reason for the next refusal.
  t.columns[0].number = 0;
  t.columns[0].var_index = 1;
  EXPECT_THROW(EncodeRow(t, std::vector<RowCell>{Value()}), Error);
  EXPECT_THROW(EncodeRow(t, std::vector<RowCell>{}), Error);
}

}  // namespace
}  // namespace jet
