// The rollback journal on disk: a header and one record per page whose
// original image it keeps. WriteTransaction writes it, RollBackFromJournal
// reads it back. The file lives beside the database as `<database>-journal`
// and exists only while a change is in progress.
//
// Layout (numbers little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//   header
//        0     8  magic "JETRBJ01"
//        8     4  page size (a power of two, 512..65536)
//       12     8  size of the database file before the change, in bytes
//       20     4  number of records
//       24     8  salt, chosen at random for each journal
//       32     4  CRC-32 (util/crc32.h) of bytes 0..31
//       36     4  zero
//   record i, at 40 + i * (8 + page size)
//        0     4  page number (below the original size in pages)
//        4     4  CRC-32 of the salt, the page number and the image
//        8     n  the page's original image (zero-filled past the old end)
//
// Which journals count (the header is written last and zeroed at the end;
// a header or a record it counts that fails its check makes the journal
// count for nothing, and the records after those it counts are taken up to
// the first that fails): docs/journal.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/os/env.h"
#include "util/little_endian.h"

namespace jet::journal {

inline constexpr size_t kHeaderSize = 40;
inline constexpr size_t kRecordHeaderSize = 8;

struct Header {
  uint32_t page_size = 0;
  uint64_t original_size = 0;
  uint32_t record_count = 0;
  uint64_t salt = 0;

  uint32_t original_pages() const {
    return static_cast<uint32_t>((original_size + page_size - 1) / page_size);
  }
  size_t record_size() const { return kRecordHeaderSize + page_size; }
  uint64_t RecordOffset(uint32_t index) const {
    return kHeaderSize + uint64_t{index} * record_size();
  }
};

std::string JournalPathFor(const std::string& db_path);

bool IsValidPageSize(uint32_t page_size);

std::array<uint8_t, kHeaderSize> EncodeHeader(const Header& header);
// No value when the bytes are not a complete, intact header.
std::optional<Header> DecodeHeader(std::span<const uint8_t> bytes);

// Writes the record of `page` into `out` (header.record_size() bytes). `image` must be
// header.page_size bytes.
void EncodeRecord(const Header& header, uint32_t page, std::span<const uint8_t> image,
                  std::span<uint8_t> out);

// Reads record `index` into `record` (resized to the record size); returns
// false when the record is short, fails its check or names a page outside the
// original file.
bool ReadRecord(os::File& journal, const Header& header, uint32_t index,
                std::vector<uint8_t>& record);
inline uint32_t RecordPage(std::span<const uint8_t> record) { return util::LoadU32(record.data()); }

// Reads the header and checks every record it counts; the records after
// those that check are counted too, up to the first that does not. No value
// when the journal is torn or is not a journal at all; the caller then
// ignores it.
std::optional<Header> ReadValidJournal(os::File& journal);

// Writes every journaled image back, cuts the file to its original size and
// syncs it. Throws Error(kDamaged) if a record no longer reads back intact
// (the journal is then left for a later attempt) and Error(kIo) on I/O errors.
void RollBackFromJournal(os::File& db, os::File& journal, const Header& header);

}  // namespace jet::journal
