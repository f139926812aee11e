#include "jet/storage/journal_file.h"

#include <cstring>

#include "jet/base/error.h"
#include "util/crc32.h"
#include "util/little_endian.h"

namespace jet::journal {
namespace {

constexpr char kMagic[8] = {'J', 'E', 'T', 'R', 'B', 'J', '0', '1'};

uint32_t RecordChecksum(uint64_t salt, std::span<const uint8_t> page_number,
                        std::span<const uint8_t> image) {
  uint8_t salt_bytes[8];
  util::StoreU64(salt_bytes, salt);
  return util::Crc32(image, util::Crc32(page_number, util::Crc32(salt_bytes)));
}

}  // namespace

std::string JournalPathFor(const std::string& db_path) { return db_path + "-journal"; }

bool IsValidPageSize(uint32_t page_size) {
  return page_size >= 512 && page_size <= 65536 && (page_size & (page_size - 1)) == 0;
}

std::array<uint8_t, kHeaderSize> EncodeHeader(const Header& header) {
  std::array<uint8_t, kHeaderSize> out{};
  std::memcpy(out.data(), kMagic, sizeof kMagic);
  util::StoreU32(&out[8], header.page_size);
  util::StoreU64(&out[12], header.original_size);
  util::StoreU32(&out[20], header.record_count);
  util::StoreU64(&out[24], header.salt);
  util::StoreU32(&out[32], util::Crc32(std::span(out).first(32)));
  return out;
}

std::optional<Header> DecodeHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return std::nullopt;
  if (util::LoadU32(&bytes[32]) != util::Crc32(bytes.first(32))) return std::nullopt;
  Header h;
  h.page_size = util::LoadU32(&bytes[8]);
  h.original_size = util::LoadU64(&bytes[12]);
  h.record_count = util::LoadU32(&bytes[20]);
  h.salt = util::LoadU64(&bytes[24]);
  if (!IsValidPageSize(h.page_size)) return std::nullopt;
  // Every record is a distinct page of the original file.
  if (h.original_size > uint64_t{UINT32_MAX} * h.page_size) return std::nullopt;
  if (h.record_count > h.original_pages()) return std::nullopt;
  return h;
}

void EncodeRecord(const Header& header, uint32_t page, std::span<const uint8_t> image,
                  std::span<uint8_t> out) {
  util::StoreU32(&out[0], page);
  std::memcpy(&out[kRecordHeaderSize], image.data(), header.page_size);
  util::StoreU32(&out[4], RecordChecksum(header.salt, out.first(4), image));
}

bool ReadRecord(os::File& journal, const Header& header, uint32_t index,
                std::vector<uint8_t>& record) {
  record.resize(header.record_size());
  if (journal.ReadAt(header.RecordOffset(index), record) != record.size()) return false;
  std::span<const uint8_t> bytes(record);
  if (util::LoadU32(&record[4]) !=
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
  // Records a spill added after the header was written count while they
  // check; the first that does not (torn, short, or not there) ends them.
  while (header->record_count < UINT32_MAX &&
         ReadRecord(journal, *header, header->record_count, record))
    ++header->record_count;
  return header;
}

void RollBackFromJournal(os::File& db, os::File& journal, const Header& header) {
  std::vector<uint8_t> record;
  for (uint32_t i = 0; i < header.record_count; ++i) {
    if (!ReadRecord(journal, header, i, record))
      throw Error(ErrorKind::kDamaged, "journal " + journal.path() + ": record " +
                                           std::to_string(i) + " no longer reads back intact");
    db.WriteAt(uint64_t{RecordPage(record)} * header.page_size,
               std::span(record).subspan(kRecordHeaderSize));
  }
  db.Truncate(header.original_size);
  db.Sync();
}

}  // namespace jet::journal
