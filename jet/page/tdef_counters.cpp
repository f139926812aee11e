/*
 * Reads and overwrites single four-byte counters in a table definition without parsing the rest of
 * it. Each access goes through the page space and checks the page again, so a caller needs no
 * earlier call and holds no state. For an index's unique count the offset is worked out and
 * checked first, then handed to the same Get and Put that serve the fixed counters.
 */
#include "jet/page/tdef_counters.h"

#include <string>

#include "jet/base/byte_reader.h"
#include "jet/base/byte_writer.h"
#include "jet/base/error.h"
#include "jet/page/format.h"

namespace jet {
namespace {

using namespace tdef_counters;

constexpr uint32_t kJet4PageSize = 4096;

// The definition's first page as it is now, checked to be a Jet 4 TDEF page.
PageRef ReadDefinition(PageSpace& space, uint32_t tdef_page) {
  // The counter offsets are those of Jet 4; with another page size they could fall on other
  // fields.
  if (space.page_size() != kJet4PageSize)
    ThrowDamaged(tdef_page, "table counters are only written in Jet 4 definitions");
  PageRef current = space.Read(tdef_page);
  if (current->size() != kJet4PageSize || (*current)[0] != page_type::kTableDef)
    ThrowDamaged(tdef_page, "not a table definition page");
  return current;
}

void Put(PageSpace& space, uint32_t tdef_page, size_t offset, uint32_t value) {
  PageRef current = ReadDefinition(space, tdef_page);
  if (ByteReader(*current, tdef_page).U32(offset) == value)
    return;  // keep the page out of the change
  PutU32(space.Edit(tdef_page), offset, value);
}

// Offset of the unique count of a real index, checked against the number of
// count blocks the definition has.
size_t UniqueCountOffset(PageSpace& space, uint32_t tdef_page, size_t real_index_position) {
  const uint32_t real_indexes =
      ByteReader(*ReadDefinition(space, tdef_page), tdef_page).U32(kRealIndexCount);
  if (real_index_position >= real_indexes)
    ThrowDamaged(tdef_page, "no count block for real index " + std::to_string(real_index_position) +
                                " in a definition of " + std::to_string(real_indexes));
  // For real index 2 this is 0x3F + 12 × 2 + 4 = 91. Only the first page is read and edited, so
  // the count must lie wholly inside it: that of index 335 ends at byte 4091, that of 336 would
  // end at 4103.
  const size_t offset = kCountBlocks + kCountBlockSize * real_index_position + kUniqueCount;
  if (offset + 4 > kJet4PageSize) ThrowDamaged(tdef_page, "index count block past the page");
  return offset;
}

uint32_t Get(PageSpace& space, uint32_t tdef_page, size_t offset) {
  return ByteReader(*ReadDefinition(space, tdef_page), tdef_page).U32(offset);
}

}  // namespace

void WriteRowCount(PageSpace& space, uint32_t tdef_page, uint32_t rows) {
  Put(space, tdef_page, kRowCount, rows);
}

void WriteAutoNumber(PageSpace& space, uint32_t tdef_page, uint32_t last_value) {
  Put(space, tdef_page, kAutoNumber, last_value);
}

uint32_t ReadRowCount(PageSpace& space, uint32_t tdef_page) {
  return Get(space, tdef_page, kRowCount);
}

uint32_t ReadAutoNumber(PageSpace& space, uint32_t tdef_page) {
  return Get(space, tdef_page, kAutoNumber);
}

uint32_t ReadUniqueCount(PageSpace& space, uint32_t tdef_page, size_t real_index_position) {
  return Get(space, tdef_page, UniqueCountOffset(space, tdef_page, real_index_position));
}

void WriteUniqueCount(PageSpace& space, uint32_t tdef_page, size_t real_index_position,
                      uint32_t count) {
  // The position is checked while the offset is computed, before Put runs, so a bad one leaves the
  // page unedited.
  Put(space, tdef_page, UniqueCountOffset(space, tdef_page, real_index_position), count);
}

}  // namespace jet
