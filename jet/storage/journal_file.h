// The rollback journal on disk: a header and records. WriteTransaction writes
// it, RollBackFromJournal reads it back. The file lives beside the database as
// `<database>-journal` and exists only while a change is in progress.
//
// Layout (numbers little-endian):
//
//   OFFSET  SIZE  DESCRIPTION
//   header
//        0     8  magic "JETRBJ02" (journals of earlier engines: "JETRBJ01")
//        8     4  page size (a power of two, 512..65536)
//       12     8  size of the database file before the change, in bytes
//       20     4  number of records
//       24     8  salt, chosen at random for each journal
//       32     4  CRC-32 (util/crc32.h) of bytes 0..31
//       36     4  zero
//   records, one after another from offset 40, each
//        0     4  kind: 1 an original image, 2 the writes of one spill or commit
//        4     4  kind 1: the page number (below the original size in pages);
//                 kind 2: the number of pages n it lists
//        8     4  length of what follows the record's header, in bytes
//       12     4  CRC-32 of the salt, bytes 0..11 and what follows
//       16        kind 1: the page's original image (zero-filled past the old end)
//                 kind 2: 8 bytes, the largest size the file reaches with these
//                 writes; then for each of the n pages (each below the
//                 original size in pages): its number (4 bytes) and the
//                 CRC-32 of each 512-byte sector of the image about to be
//                 written there (4 bytes a sector)
//
// The records of a spill or commit, the original images of the pages it
// writes first and then one record of kind 2 with the checks of every image
// it writes to a page that existed before the change, are synced before any
// of those pages reaches the database. So whatever a crash leaves, also in
// the middle of a write (each sector then old or new) or of undoing, every
// journaled page of the database holds, sector by sector, its original or
// one of the images the journal lists for it, and the file's size lies
// between the original size and the largest size listed: that is how a
// journal knows the database it belongs to (docs/journal.md).
//
// "JETRBJ01" journals, which earlier engines left, have fixed records of
// 8 + page size bytes at 40 + i * (8 + page size): the page number (4 bytes),
// the CRC-32 of the salt, the page number and the image (4 bytes), and the
// original image. They keep no checks of the new images: of the database
// they belong to only its size before the change is known.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/os/env.h"

namespace jet::journal {

inline constexpr size_t kHeaderSize = 40;
inline constexpr size_t kRecordHeaderSize = 16;
inline constexpr size_t kV1RecordHeaderSize = 8;
inline constexpr uint32_t kSectorSize = 512;

enum class Version : uint8_t { kV1 = 1, kV2 = 2 };

struct Header {
  Version version = Version::kV2;
  uint32_t page_size = 0;
  uint64_t original_size = 0;
  uint32_t record_count = 0;
  uint64_t salt = 0;

  uint32_t original_pages() const {
    return static_cast<uint32_t>((original_size + page_size - 1) / page_size);
  }
  uint32_t sectors_per_page() const { return page_size / kSectorSize; }
};

// A page the journal keeps the original image of, and where that record lies.
struct Original {
  uint32_t page = 0;
  uint64_t record_offset = 0;
};

// What a journal holds, as read back or as written so far.
struct Contents {
  Header header;
  std::vector<Original> originals;  // in the journal's order
  // For each page: the sector checks of every image the change wrote or was
  // about to write there, sectors_per_page() values an image ("JETRBJ02").
  std::unordered_map<uint32_t, std::vector<uint32_t>> written;
  // The largest size the change's writes reach; no bound for "JETRBJ01".
  uint64_t largest_size = UINT64_MAX;
  uint64_t end = kHeaderSize;  // where the next record goes
};

std::string JournalPathFor(const std::string& db_path);

bool IsValidPageSize(uint32_t page_size);

std::array<uint8_t, kHeaderSize> EncodeHeader(const Header& header);
// No value when the bytes are not a complete, intact header of either version.
std::optional<Header> DecodeHeader(std::span<const uint8_t> bytes);

// Where the original image of a record begins in the journal.
uint64_t ImageOffset(const Header& header, const Original& original);

// Appends to `out` the record of `page` with its original `image` (page size
// bytes), in the writer's version ("JETRBJ02").
void AppendOriginal(const Header& header, uint32_t page, std::span<const uint8_t> image,
                    std::vector<uint8_t>& out);
// Appends to `checks` the CRC-32 of each sector of `image`.
void AppendSectorChecks(std::span<const uint8_t> image, std::vector<uint32_t>& checks);
// Appends to `out` the record of the writes of a spill or commit: the
// largest size they make the file and, for each of `pages`, its sector
// checks (sectors_per_page() values each, in `checks`).
void AppendWrites(const Header& header, uint64_t largest_size, std::span<const uint32_t> pages,
                  std::span<const uint32_t> checks, std::vector<uint8_t>& out);

// How a journal reads back.
enum class State {
  kNothing,  // empty, or a zero header: no change to undo (never synced, or complete)
  kWhole,    // an intact header and every record it counts
  kBroken,   // some of it cannot be read: a damaged header, or a counted record
};

struct Reading {
  State state = State::kNothing;
  bool header_intact = false;
  // kWhole: the header and the records up to the first past the header's
  // count that fails its check. kBroken with an intact header: the original
  // images that check, those that do not skipped where their length is known.
  Contents contents;
};

Reading ReadJournal(os::File& journal);

// Reads the original image of `original` into `image` (page size bytes);
// false when its record is short or no longer passes its check.
bool ReadOriginal(os::File& journal, const Header& header, const Original& original,
                  std::vector<uint8_t>& image);

// Writes every journaled image back, cuts the file to its original size and
// syncs it. Throws Error(kDamaged) if a record no longer reads back intact
// (the journal is then left for a later attempt) and Error(kIo) on I/O errors.
void RollBackFromJournal(os::File& db, os::File& journal, const Contents& contents);

}  // namespace jet::journal
