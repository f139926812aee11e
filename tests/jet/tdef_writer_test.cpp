// The definition buffer written over its TDEF chain as it grows and shrinks
// across page boundaries, and splicing refused on definitions whose counts
// do not add up.
#include "jet/page/tdef_writer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "jet/base/byte_reader.h"
#include "jet/base/byte_writer.h"
#include "jet/base/error.h"
#include "tests/jet/fake_page_space.h"

namespace jet {
namespace {

using testing::FakePageSpace;

Bytes Definition(size_t length) {
  Bytes b(length);
  for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(i * 13 + i / 256);
  PutU32(b, 8, static_cast<uint32_t>(length));
  return b;
}

TEST(WriteDefinitionBuffer, ChainFollowsTheLengthBothWays) {
  struct Step {
    size_t length;
    size_t pages;
  };
  // A full first page holds 4096 bytes, each continuation page 4088.
  const Step steps[] = {{65, 1},   {4096, 1}, {4097, 2}, {8184, 2},
                        {8185, 3}, {9000, 3}, {4100, 2}, {300, 1}};
  FakePageSpace space;
  TableDef table;
  table.tdef_page = space.Allocate();
  table.tdef_pages = {table.tdef_page};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.length);
    const std::vector<uint32_t> before = table.tdef_pages;
    const Bytes buffer = Definition(step.length);
    table.tdef_pages = WriteDefinitionBuffer(space, table.tdef_pages, buffer);
    ASSERT_EQ(table.tdef_pages.size(), step.pages);
    EXPECT_EQ(table.tdef_pages.front(), table.tdef_page);
    for (size_t i = 0; i < std::min(before.size(), step.pages); ++i)
      EXPECT_EQ(table.tdef_pages[i], before[i]);
    for (size_t i = step.pages; i < before.size(); ++i) EXPECT_TRUE(space.IsFree(before[i]));

    // The page header (type, free space, next page) is the writer's own.
    const Bytes read = ReadDefinitionBuffer(space, table);
    ASSERT_EQ(read.size(), buffer.size());
    EXPECT_TRUE(std::equal(read.begin() + 8, read.end(), buffer.begin() + 8));
    size_t left = step.length;
    for (size_t i = 0; i < step.pages; ++i) {
      PageRef p = space.Read(table.tdef_pages[i]);
      ByteReader r(*p, table.tdef_pages[i]);
      const size_t used = i == 0 ? std::min<size_t>(left, 4096) : 8 + std::min<size_t>(left, 4088);
      left -= i == 0 ? used : used - 8;
      EXPECT_EQ(r.U8(0), 0x02);
      EXPECT_EQ(r.U8(1), 0x01);
      EXPECT_EQ(r.U16(2), used + 8 >= 4096 ? 0 : 4096 - used - 8) << "page " << i;
      EXPECT_EQ(r.U32(4), i + 1 < step.pages ? table.tdef_pages[i + 1] : 0) << "page " << i;
    }
  }
}

TEST(DefinitionWithColumn, RefusesDefinitionsWhoseCountsRunPastTheEnd) {
  const Bytes empty = EmptyTableDefinition({10, 0}, {10, 1});
  TableDef table;
  table.tdef_page = 3;
  Column column;
  column.name = u"X";
  column.type = ColumnType::kLong;
  column.flags = 0x03;
  // The empty definition itself takes a column.
  EXPECT_EQ(DefinitionWithColumn(empty, table, column).size(), empty.size() + 25 + 2 + 2);

  struct Damage {
    const char* what;
    size_t offset;
    uint32_t value;
    size_t width;
  };
  const Damage damages[] = {
      {"column count", 0x2D, 40, 2},
      {"index count", 0x2F, 3, 4},
      {"real index count", 0x33, 0x7FFFFFFF, 4},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    Bytes broken = empty;
    if (d.width == 2) {
      PutU16(broken, d.offset, static_cast<uint16_t>(d.value));
    } else {
      PutU32(broken, d.offset, d.value);
    }
    try {
      DefinitionWithColumn(broken, table, column);
      ADD_FAILURE() << "accepted";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged) << e.what();
    }
  }
  // A terminator missing: the long-value entries run off the end.
  Bytes unterminated = empty;
  unterminated[unterminated.size() - 1] = 0x00;
  EXPECT_THROW(DefinitionWithColumn(unterminated, table, column), Error);
}

}  // namespace
}  // namespace jet
