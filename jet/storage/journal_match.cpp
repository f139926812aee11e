#include "jet/storage/journal_match.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "jet/base/error.h"
#include "util/crc32.h"

namespace jet {
namespace {

[[noreturn]] void ThrowForeign(const std::string& db_path, const std::string& journal_path,
                               const std::string& why) {
  throw Error(ErrorKind::kJournalForeign,
              journal_path + " does not belong to this database (" + db_path + "): " + why +
                  ". Both files are left as they are. Keep the journal: move it away from the "
                  "database and run again, or put back the database it belongs to");
}

// The page as the database holds it, zeros past its end.
void ReadPage(os::File& db, const journal::Header& header, uint32_t page,
              std::vector<uint8_t>& bytes) {
  bytes.resize(header.page_size);
  const size_t got = db.ReadAt(uint64_t{page} * header.page_size, bytes);
  std::fill(bytes.begin() + static_cast<std::ptrdiff_t>(got), bytes.end(), 0);
}

// Each sector of `now` is the same sector of `original` or of one of the
// images whose sector checks `written` lists.
bool HoldsImagesOfTheChange(std::span<const uint8_t> now, std::span<const uint8_t> original,
                            const std::vector<uint32_t>* written, uint32_t sectors) {
  for (uint32_t s = 0; s < sectors; ++s) {
    const size_t at = size_t{s} * journal::kSectorSize;
    if (std::memcmp(&now[at], &original[at], journal::kSectorSize) == 0) continue;
    if (!written) return false;
    const uint32_t check = util::Crc32(now.subspan(at, journal::kSectorSize));
    bool found = false;
    for (size_t i = s; i < written->size() && !found; i += sectors) found = (*written)[i] == check;
    if (!found) return false;
  }
  return true;
}

// Throws kJournalForeign unless `db` is in a state the journal's change could
// have left. "JETRBJ01" journals keep no checks of what the change wrote:
// only the size is tried.
void RequireBelongs(os::File& db, os::File& journal, const journal::Contents& contents,
                    const std::string& db_path) {
  const journal::Header& header = contents.header;
  const uint64_t size = db.Size();
  if (size < header.original_size || size > contents.largest_size)
    ThrowForeign(db_path, journal.path(),
                 "the database is " + std::to_string(size) + " bytes, but the change the journal " +
                     "undoes left its file at " + std::to_string(header.original_size) +
                     " bytes or more" +
                     (contents.largest_size == UINT64_MAX
                          ? std::string()
                          : " and " + std::to_string(contents.largest_size) + " bytes at most"));
  if (header.version == journal::Version::kV1) return;
  std::vector<uint8_t> original;
  std::vector<uint8_t> now;
  for (const journal::Original& record : contents.originals) {
    if (!journal::ReadOriginal(journal, header, record, original))
      throw Error(ErrorKind::kJournalUnreadable,
                  journal.path() + " changed while it was read; both files are left as they are");
    ReadPage(db, header, record.page, now);
    const auto written = contents.written.find(record.page);
    if (!HoldsImagesOfTheChange(now, original,
                                written == contents.written.end() ? nullptr : &written->second,
                                header.sectors_per_page()))
      ThrowForeign(db_path, journal.path(),
                   "page " + std::to_string(record.page) +
                       " holds neither what it held before the change the journal undoes nor "
                       "anything that change wrote there");
  }
}

// A sign, in a database whose journal cannot be read whole, that the change
// had begun to write it; no value when it is provably untouched as far as
// the journal tells.
std::optional<std::string> SignOfTheChange(os::File& db, os::File& journal,
                                           const journal::Reading& reading,
                                           const ChangeUnderWayProbe& probe) {
  if (reading.header_intact) {
    const journal::Header& header = reading.contents.header;
    const uint64_t size = db.Size();
    if (size != header.original_size)
      return "the database is " + std::to_string(size) + " bytes, not the " +
             std::to_string(header.original_size) + " it had before the change";
    std::vector<uint8_t> original;
    std::vector<uint8_t> now;
    for (const journal::Original& record : reading.contents.originals) {
      if (!journal::ReadOriginal(journal, header, record, original)) continue;
      ReadPage(db, header, record.page, now);
      if (now != original)
        return "page " + std::to_string(record.page) +
               " differs from what it held before the change";
    }
  }
  if (probe) return probe(db);
  return std::nullopt;
}

}  // namespace

std::optional<journal::Contents> JournalToUndo(os::File& db, os::File& journal,
                                               const std::string& db_path, uint32_t page_size,
                                               const ChangeUnderWayProbe& probe) {
  journal::Reading reading = journal::ReadJournal(journal);
  switch (reading.state) {
    case journal::State::kNothing: return std::nullopt;
    case journal::State::kBroken:
      // Never completely synced, so the database was not touched, unless it
      // shows otherwise: then the journal is the only copy of what undoes it.
      if (const std::optional<std::string> sign = SignOfTheChange(db, journal, reading, probe))
        throw Error(ErrorKind::kJournalUnreadable,
                    journal.path() + " cannot be read whole, and " + db_path +
                        " shows that the change it would undo had begun (" + *sign +
                        "). Both files are left as they are: move both away and put back the "
                        "backup of the database");
      return std::nullopt;
    case journal::State::kWhole: break;
  }
  const journal::Header& header = reading.contents.header;
  if (page_size != 0 && header.page_size != page_size)
    ThrowForeign(db_path, journal.path(),
                 "it holds pages of " + std::to_string(header.page_size) +
                     " bytes, but the database has pages of " + std::to_string(page_size));
  RequireBelongs(db, journal, reading.contents, db_path);
  return std::move(reading.contents);
}

}  // namespace jet
