/*
 * Turns a rollback journal's header and page records into bytes and back, and restores a database
 * from them. ReadValidJournal accepts a journal only if its header and every record check out;
 * RollBackFromJournal then takes that header, reads each record again and writes its image to the
 * database. The salt in the header enters each record's checksum, which ties the records to their
 * header.
 */
#include "jet/journal_file.h"

#include <cstring>

#include "jet/error.h"

namespace jet::journal {
namespace {

constexpr char kMagic[8] = {'J', 'E', 'T', 'R', 'B', 'J', '0', '1'};

// Shifting fixes the byte order as low byte first on any host: 0x1000 is stored as 00 10 00 00.
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint64_t Get64(const uint8_t* p) { return uint64_t{Get32(p)} | uint64_t{Get32(p + 4)} << 32; }

// Table k gives the CRC of a byte followed by k zero bytes, so that sixteen
// bytes fold in with sixteen independent lookups instead of sixteen steps
// that each wait for the last: the byte-at-a-time values, several times
// faster over the page images the journal checks.
constexpr size_t kCrcSlices = 16;
using CrcTables = std::array<std::array<uint32_t, 256>, kCrcSlices>;

constexpr CrcTables MakeCrcTables() {
  CrcTables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    tables[0][i] = c;
  }
  // Row k extends row k - 1 by one zero byte, so the rows must be filled in rising order.
  for (size_t k = 1; k < kCrcSlices; ++k)
    for (uint32_t i = 0; i < 256; ++i)
      tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFF];
  return tables;
}
constexpr CrcTables kCrcTables = MakeCrcTables();

// The four bytes of `word` (in file order, low byte first) followed by
// `zeros_after` bytes, folded through the tables.
uint32_t FoldWord(uint32_t word, size_t zeros_after) {
  return kCrcTables[zeros_after + 3][word & 0xFF] ^
         kCrcTables[zeros_after + 2][(word >> 8) & 0xFF] ^
         kCrcTables[zeros_after + 1][(word >> 16) & 0xFF] ^ kCrcTables[zeros_after][word >> 24];
}

// The checksum field itself is left out; a record written under another salt fails even if its
// page and image are intact.
uint32_t RecordChecksum(uint64_t salt, std::span<const uint8_t> page_number,
                        std::span<const uint8_t> image) {
  uint8_t salt_bytes[8];
  Put64(salt_bytes, salt);
  return Crc32(image, Crc32(page_number, Crc32(salt_bytes)));
}

}  // namespace

// The inversion on entry undoes the one on return, so passing an earlier result as `crc` continues
// over the joined bytes.
uint32_t Crc32(std::span<const uint8_t> bytes, uint32_t crc) {
  crc = ~crc;
  const uint8_t* p = bytes.data();
  size_t n = bytes.size();
  // Only the first word takes in the running CRC, which is four bytes wide. 36 bytes make two
  // rounds here and four single steps below.
  for (; n >= kCrcSlices; p += kCrcSlices, n -= kCrcSlices)
    crc = FoldWord(Get32(p) ^ crc, 12) ^ FoldWord(Get32(p + 4), 8) ^ FoldWord(Get32(p + 8), 4) ^
          FoldWord(Get32(p + 12), 0);
  for (; n > 0; --n, ++p) crc = kCrcTables[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
  return ~crc;
}

std::string JournalPathFor(const std::string& db_path) { return db_path + "-journal"; }

bool IsValidPageSize(uint32_t page_size) {
  return page_size >= 512 && page_size <= 65536 && (page_size & (page_size - 1)) == 0;
}

std::array<uint8_t, kHeaderSize> EncodeHeader(const Header& header) {
  std::array<uint8_t, kHeaderSize> out{};
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  Put32(&out[8], header.page_size);
  Put64(&out[12], header.original_size);
  Put32(&out[20], header.record_count);
  Put64(&out[24], header.salt);
  // Covers bytes 0 to 31, so every field must be in place before this.
  Put32(&out[32], Crc32(std::span(out).first(32)));
  return out;
}

std::optional<Header> DecodeHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  if (Get32(&bytes[32]) != Crc32(bytes.first(32))) return std::nullopt;
  Header h;
  h.page_size = Get32(&bytes[8]);
  h.original_size = Get64(&bytes[12]);
  h.record_count = Get32(&bytes[20]);
  h.salt = Get64(&bytes[24]);
  // A matching checksum does not prove sensible values, so the ranges are checked too.
  if (!IsValidPageSize(h.page_size)) return std::nullopt;
  // Every record is a distinct page of the original file.
  if (h.original_size > uint64_t{UINT32_MAX} * h.page_size) return std::nullopt;
  if (h.record_count > h.original_pages()) return std::nullopt;
  return h;
}

// `image` must be exactly one page long: the copy takes page_size bytes, but the checksum covers
// the whole span. The page number goes in first because the checksum reads it back from `out`.
void EncodeRecord(const Header& header, uint32_t page, std::span<const uint8_t> image,
                  std::span<uint8_t> out) {
  Put32(&out[0], page);
  std::memcpy(&out[kRecordHeaderSize], image.data(), header.page_size);
  Put32(&out[4], RecordChecksum(header.salt, out.first(4), image));
}

// A short read counts as failure, and so does a page past the original end: with 10 original
// pages, 9 is the last accepted.
bool ReadRecord(os::File& journal, const Header& header, uint32_t index,
                std::vector<uint8_t>& record) {
  record.resize(header.record_size());
  if (journal.ReadAt(header.RecordOffset(index), record) != record.size()) return false;
  std::span<const uint8_t> bytes(record);
  if (Get32(&record[4]) !=
      RecordChecksum(header.salt, bytes.first(4), bytes.subspan(kRecordHeaderSize)))
    return false;
  return RecordPage(record) < header.original_pages();
}

std::optional<Header> ReadValidJournal(os::File& journal) {
  std::array<uint8_t, kHeaderSize> bytes{};
  if (journal.ReadAt(0, bytes) != bytes.size()) return std::nullopt;
  std::optional<Header> header = DecodeHeader(bytes);
  if (!header) return std::nullopt;
  std::vector<uint8_t> record;
  for (uint32_t i = 0; i < header->record_count; ++i)
    if (!ReadRecord(journal, *header, i, record)) return std::nullopt;
  return header;
}

// A throw midway leaves earlier pages already restored. Records hold whole images at fixed
// offsets, so running it again repeats the same writes harmlessly.
void RollBackFromJournal(os::File& db, os::File& journal, const Header& header) {
  std::vector<uint8_t> record;
  for (uint32_t i = 0; i < header.record_count; ++i) {
    if (!ReadRecord(journal, header, i, record))
      throw Error(ErrorKind::kDamaged, "journal " + journal.path() + ": record " +
                                           std::to_string(i) + " no longer reads back intact");
    // Widened before multiplying: page 1048576 of 4096 bytes starts at 2^32, which 32 bits would
    // wrap to 0.
    db.WriteAt(uint64_t{RecordPage(record)} * header.page_size,
               std::span(record).subspan(kRecordHeaderSize));
  }
  // Cuts off pages appended by the change; the sync comes last so that it covers both the images
  // and the new length.
  db.Truncate(header.original_size);
  db.Sync();
}

}  // namespace jet::journal
