/*
 * Turns a journal's header and records into bytes and back, and puts the saved pages back into the
 * database. The append functions seal each record with a checksum that starts from the header's
 * salt, so a record written under another salt does not check. ReadJournal walks the records in
 * file order into a Contents, and RollBackFromJournal later uses the offsets kept there to read
 * and check each image again before writing it. Both versions can be read, but records are
 * appended only in the second one's layout. No state is kept between calls: it all passes through
 * the caller's Header and Contents.
 */
#include "jet/storage/journal_file.h"

#include <algorithm>
#include <cstring>

#include "jet/base/error.h"
#include "util/crc32.h"
#include "util/little_endian.h"

namespace jet::journal {
namespace {

constexpr char kMagicV1[8] = {'J', 'E', 'T', 'R', 'B', 'J', '0', '1'};
constexpr char kMagicV2[8] = {'J', 'E', 'T', 'R', 'B', 'J', '0', '2'};

// These numbers are stored in the journal, so changing one makes existing journals unreadable. A
// version 1 record stores no kind; reading one sets kKindOriginal.
constexpr uint32_t kKindOriginal = 1;
constexpr uint32_t kKindWrites = 2;

uint32_t SaltCrc(uint64_t salt) {
  uint8_t salt_bytes[8];
  util::StoreU64(salt_bytes, salt);
  return util::Crc32(salt_bytes);
}

// "JETRBJ01": of the salt, the page number and the image.
uint32_t V1Checksum(uint64_t salt, std::span<const uint8_t> page_number,
                    std::span<const uint8_t> image) {
  return util::Crc32(image, util::Crc32(page_number, SaltCrc(salt)));
}

// A page number and one 4-byte check per sector: with 8 sectors to a page, an entry takes 4 + 4 *
// 8 = 36 bytes.
size_t WritesEntrySize(const Header& header) { return 4 + 4 * size_t{header.sectors_per_page()}; }

// A record as it lies in the journal: its kind, its page (or count), and
// what follows its header.
struct Record {
  uint32_t kind = 0;
  uint32_t page_or_count = 0;
  // Where the record's header starts, not its payload.
  uint64_t offset = 0;
  uint64_t size = 0;  // header included
};

enum class RecordRead {
  kGood,
  kBadButSized,  // fails its check, but its length is known: the next one can be read
  kBad,          // short, or nothing can be told of where the next begins
};

// Reads the record at `offset`, its payload into `payload`.
RecordRead ReadRecordAt(os::File& journal, const Header& header, uint64_t offset,
                        std::vector<uint8_t>& payload, Record& record) {
  // The caller may reuse `record`, so its size can be relied on after kGood and kBadButSized only:
  // a version 2 record that ends in kBad can leave the size of the one before it.
  record.offset = offset;
  if (header.version == Version::kV1) {
    uint8_t head[kV1RecordHeaderSize];
    record.kind = kKindOriginal;
    // Version 1 records all have the same length, so a failed check never hides where the next one
    // begins.
    record.size = kV1RecordHeaderSize + header.page_size;
    if (journal.ReadAt(offset, head) != sizeof head) return RecordRead::kBad;
    payload.resize(header.page_size);
    if (journal.ReadAt(offset + sizeof head, payload) != payload.size()) return RecordRead::kBad;
    record.page_or_count = util::LoadU32(head);
    if (util::LoadU32(head + 4) != V1Checksum(header.salt, std::span(head, 4), payload) ||
        record.page_or_count >= header.original_pages())
      return RecordRead::kBadButSized;
    return RecordRead::kGood;
  }
  uint8_t head[kRecordHeaderSize];
  if (journal.ReadAt(offset, head) != sizeof head) return RecordRead::kBad;
  record.kind = util::LoadU32(head);
  record.page_or_count = util::LoadU32(head + 4);
  const uint32_t length = util::LoadU32(head + 8);
  // Only a length the kind allows is believed, and only one that fits in the
  // journal is read.
  bool sized = false;
  if (record.kind == kKindOriginal) {
    sized = length == header.page_size;
  } else if (record.kind == kKindWrites) {
    // Multiplied in 64 bits, so a huge count cannot wrap round to a plausible length. Three pages
    // of 8 sectors need 8 + 3 * 36 = 116 bytes.
    sized = length == 8 + uint64_t{record.page_or_count} * WritesEntrySize(header) &&
            record.page_or_count <= header.original_pages();
  }
  if (!sized || offset + kRecordHeaderSize + length > journal.Size()) return RecordRead::kBad;
  record.size = kRecordHeaderSize + length;
  payload.resize(length);
  if (journal.ReadAt(offset + kRecordHeaderSize, payload) != payload.size())
    return RecordRead::kBad;
  // Covers kind, number and length as well as the payload, so an image cannot pass for that of
  // another page.
  if (util::LoadU32(head + 12) !=
      util::Crc32(payload, util::Crc32(std::span(head, 12), SaltCrc(header.salt))))
    return RecordRead::kBadButSized;
  if (record.kind == kKindOriginal) {
    if (record.page_or_count >= header.original_pages()) return RecordRead::kBadButSized;
  } else {
    // The length was matched to the count above, so the size field and every entry read here lie
    // inside the payload.
    if (util::LoadU64(payload.data()) < header.original_size) return RecordRead::kBadButSized;
    for (uint32_t i = 0; i < record.page_or_count; ++i)
      if (util::LoadU32(&payload[8 + i * WritesEntrySize(header)]) >= header.original_pages())
        return RecordRead::kBadButSized;
  }
  return RecordRead::kGood;
}

// Adds a record that checks to `contents`.
void Take(const Record& record, std::span<const uint8_t> payload, Contents& contents) {
  if (record.kind == kKindOriginal) {
    contents.originals.push_back({record.page_or_count, record.offset});
    return;
  }
  const Header& header = contents.header;
  contents.largest_size = std::max(contents.largest_size, util::LoadU64(payload.data()));
  const size_t entry = WritesEntrySize(header);
  for (uint32_t i = 0; i < record.page_or_count; ++i) {
    const uint8_t* at = &payload[8 + i * entry];
    // A page written by several spills gathers one group of checks per write, in journal order:
    // two writes of an 8-sector page leave 16 checks.
    std::vector<uint32_t>& checks = contents.written[util::LoadU32(at)];
    for (uint32_t s = 0; s < header.sectors_per_page(); ++s)
      checks.push_back(util::LoadU32(at + 4 + 4 * s));
  }
}

// Fills in the header of the record whose payload runs from `payload_start`
// to the end of `out`.
void SealRecord(const Header& header, uint32_t kind, uint32_t page_or_count,
                std::vector<uint8_t>& out, size_t payload_start) {
  // The caller has already left kRecordHeaderSize bytes free before `payload_start`. The checksum
  // goes in last because it covers the 12 bytes stored before it.
  const std::span<const uint8_t> payload = std::span(out).subspan(payload_start);
  uint8_t* head = &out[payload_start - kRecordHeaderSize];
  util::StoreU32(head, kind);
  util::StoreU32(head + 4, page_or_count);
  util::StoreU32(head + 8, static_cast<uint32_t>(payload.size()));
  util::StoreU32(head + 12,
                 util::Crc32(payload, util::Crc32(std::span(head, 12), SaltCrc(header.salt))));
}

}  // namespace

std::string JournalPathFor(const std::string& db_path) { return db_path + "-journal"; }

bool IsValidPageSize(uint32_t page_size) {
  // A power of two shares no bit with the number below it: 4096 & 4095 is 0, while 6144 & 6143 is
  // 4096.
  return page_size >= 512 && page_size <= 65536 && (page_size & (page_size - 1)) == 0;
}

std::array<uint8_t, kHeaderSize> EncodeHeader(const Header& header) {
  std::array<uint8_t, kHeaderSize> out{};
  std::memcpy(out.data(), header.version == Version::kV1 ? kMagicV1 : kMagicV2, 8);
  util::StoreU32(&out[8], header.page_size);
  util::StoreU64(&out[12], header.original_size);
  util::StoreU32(&out[20], header.record_count);
  util::StoreU64(&out[24], header.salt);
  util::StoreU32(&out[32], util::Crc32(std::span(out).first(32)));
  return out;
}

std::optional<Header> DecodeHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeaderSize) return std::nullopt;
  Header h;
  if (std::memcmp(bytes.data(), kMagicV1, 8) == 0) {
    h.version = Version::kV1;
  } else if (std::memcmp(bytes.data(), kMagicV2, 8) == 0) {
    h.version = Version::kV2;
  } else {
    return std::nullopt;
  }
  // Checked before any field is used, so a torn header is turned down as a whole.
  if (util::LoadU32(&bytes[32]) != util::Crc32(bytes.first(32))) return std::nullopt;
  h.page_size = util::LoadU32(&bytes[8]);
  h.original_size = util::LoadU64(&bytes[12]);
  h.record_count = util::LoadU32(&bytes[20]);
  h.salt = util::LoadU64(&bytes[24]);
  if (!IsValidPageSize(h.page_size)) return std::nullopt;
  // Keeps the page count within 32 bits, the width of the page numbers in records.
  if (h.original_size > uint64_t{UINT32_MAX} * h.page_size) return std::nullopt;
  // Every "JETRBJ01" record is a distinct page of the original file.
  if (h.version == Version::kV1 && h.record_count > h.original_pages()) return std::nullopt;
  return h;
}

uint64_t ImageOffset(const Header& header, const Original& original) {
  return original.record_offset +
         (header.version == Version::kV1 ? kV1RecordHeaderSize : kRecordHeaderSize);
}

// `image` must be exactly one page, since a reader believes no other length for this kind. `out`
// may already hold records; the new one goes after them.
void AppendOriginal(const Header& header, uint32_t page, std::span<const uint8_t> image,
                    std::vector<uint8_t>& out) {
  const size_t start = out.size() + kRecordHeaderSize;
  out.resize(start);
  out.insert(out.end(), image.begin(), image.end());
  SealRecord(header, kKindOriginal, page, out, start);
}

// The image must be a whole number of sectors, or the last subspan would run past its end.
void AppendSectorChecks(std::span<const uint8_t> image, std::vector<uint32_t>& checks) {
  for (size_t at = 0; at < image.size(); at += kSectorSize)
    checks.push_back(util::Crc32(image.subspan(at, kSectorSize)));
}

// `checks` is flat, in the order of `pages`: with 8 sectors to a page, those of pages[2] are
// checks[16] to checks[23]. `pages` may be empty, and the record then carries only the size.
void AppendWrites(const Header& header, uint64_t largest_size, std::span<const uint32_t> pages,
                  std::span<const uint32_t> checks, std::vector<uint8_t>& out) {
  const size_t start = out.size() + kRecordHeaderSize;
  const uint32_t sectors = header.sectors_per_page();
  out.resize(start + 8 + pages.size() * WritesEntrySize(header));
  uint8_t* at = &out[start];
  util::StoreU64(at, largest_size);
  at += 8;
  for (size_t i = 0; i < pages.size(); ++i) {
    util::StoreU32(at, pages[i]);
    at += 4;
    for (uint32_t s = 0; s < sectors; ++s, at += 4) util::StoreU32(at, checks[i * sectors + s]);
  }
  SealRecord(header, kKindWrites, static_cast<uint32_t>(pages.size()), out, start);
}

Reading ReadJournal(os::File& journal) {
  Reading reading;
  std::array<uint8_t, kHeaderSize> bytes{};
  const size_t got = journal.ReadAt(0, bytes);
  // Nothing at all, or a header never written or zeroed: no change to undo.
  if (std::all_of(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got),
                  [](uint8_t b) { return b == 0; }))
    return reading;
  const std::optional<Header> header = DecodeHeader(std::span(bytes).first(got));
  reading.state = State::kBroken;
  if (!header) return reading;
  reading.header_intact = true;
  Contents& contents = reading.contents;
  contents.header = *header;
  // Version 1 records carry no largest size, so no limit is known; for version 2, Take raises it
  // from the original size.
  contents.largest_size = header->version == Version::kV1 ? UINT64_MAX : header->original_size;
  std::vector<uint8_t> payload;
  Record record;
  uint64_t offset = kHeaderSize;
  bool broken = false;
  for (uint32_t index = 0;; ++index) {
    const bool counted = index < header->record_count;
    // Without this stop `index` would wrap to 0 and records past the count would be taken for
    // counted ones again.
    if (!counted && index == UINT32_MAX) break;
    const RecordRead read = ReadRecordAt(journal, *header, offset, payload, record);
    if (read == RecordRead::kGood) {
      Take(record, payload, contents);
      offset += record.size;
      contents.end = offset;
      continue;
    }
    // Past the header's count, the first record that fails ends them: a
    // spill had not synced it, so neither its page nor any page journalled
    // after it was written.
    if (!counted && !broken) break;
    // Never cleared, so the journal stays kBroken even if later records check. With a count of 5
    // and only the checksum of index 2 wrong, indexes 3, 4 and any good ones after them are still
    // taken.
    broken = true;
    // A counted record failed: read on past it as far as lengths are known,
    // so that the original images that still check can be compared with
    // the database.
    if (read == RecordRead::kBad) break;
    offset += record.size;
  }
  if (!broken) reading.state = State::kWhole;
  return reading;
}

bool ReadOriginal(os::File& journal, const Header& header, const Original& original,
                  std::vector<uint8_t>& image) {
  Record record;
  // Checks the record afresh, as the journal may read differently now than when its offset was
  // noted. `image` is overwritten even when this returns false.
  if (ReadRecordAt(journal, header, original.record_offset, image, record) != RecordRead::kGood)
    return false;
  return record.kind == kKindOriginal && record.page_or_count == original.page;
}

void RollBackFromJournal(os::File& db, os::File& journal, const Contents& contents) {
  const Header& header = contents.header;
  std::vector<uint8_t> image;
  for (size_t i = 0; i < contents.originals.size(); ++i) {
    const Original& original = contents.originals[i];
    if (!ReadOriginal(journal, header, original, image))
      throw Error(ErrorKind::kDamaged, "journal " + journal.path() + ": record " +
                                           std::to_string(i) + " no longer reads back intact");
    // A throw part way leaves some pages restored; since the journal is not altered here, a second
    // run can write the same images again.
    db.WriteAt(uint64_t{original.page} * header.page_size, image);
  }
  // Only after the images, because the last one can run past the old end: in a file of 10,000
  // bytes with 4096-byte pages, page 2 ends at 12,288. The cut also drops pages the change
  // appended.
  db.Truncate(header.original_size);
  // Callers remove the journal once this returns, so the restored pages must be durable by then.
  db.Sync();
}

}  // namespace jet::journal
