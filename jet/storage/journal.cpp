#include "jet/storage/journal.h"

#include <algorithm>
#include <random>

#include "jet/base/error.h"
#include "jet/os/file_lock.h"
#include "jet/storage/journal_match.h"
#include "jet/storage/size_limit.h"

namespace jet {
namespace {

// Journal records go to the file in writes of about this size: large enough
// that a spill of thousands of pages takes a handful of writes, small beside
// the memory a change may take.
constexpr size_t kJournalChunkBytes = size_t{1} << 20;

uint64_t RandomSalt() {
  std::random_device random;
  return uint64_t{random()} << 32 | random();
}

}  // namespace

std::unique_ptr<WriteTransaction> WriteTransaction::Begin(os::File& db, const std::string& db_path,
                                                          uint32_t page_size,
                                                          std::chrono::milliseconds lock_wait) {
  if (!journal::IsValidPageSize(page_size))
    throw Error(ErrorKind::kInvalidArgument, "page size " + std::to_string(page_size) +
                                                 " is not a power of two from 512 to 65536");
  LockForWriting(db, db_path);
  // Writing a new journal over a hot one would lose the only copy of the
  // pages that undo the interrupted change.
  const std::string journal_path = journal::JournalPathFor(db_path);
  if (db.env().Exists(journal_path))
    throw Error(ErrorKind::kUnsupported, db_path + " has an unfinished change in " + journal_path +
                                             "; it is undone when the database is opened again");
  // Before the first page is staged, let alone written: a reader that is
  // still reading would otherwise see the change half made at its first
  // spill, and a change refused then has nothing to undo.
  LockForChange(db, db_path, lock_wait);
  try {
    return std::unique_ptr<WriteTransaction>(
        new WriteTransaction(db, db_path, page_size, RandomSalt()));
  } catch (...) {
    EndChangeLock(db);
    throw;
  }
}

WriteTransaction::WriteTransaction(os::File& db, std::string db_path, uint32_t page_size,
                                   uint64_t salt)
    : db_(db),
      db_path_(std::move(db_path)),
      journal_path_(journal::JournalPathFor(db_path_)),
      header_(contents_.header) {
  header_.page_size = page_size;
  header_.original_size = db_.Size();
  header_.salt = salt;
  contents_.largest_size = header_.original_size;
  if (header_.original_size > kMaxDatabaseBytes)
    throw Error(ErrorKind::kTooLarge, TooLargeMessage(db_path_, header_.original_size, true));
  page_count_ = header_.original_pages();
}

WriteTransaction::~WriteTransaction() {
  if (state_ != State::kOpen) return;
  try {
    Rollback();
  } catch (const Error&) {
    // The journal stays hot; the database is undone when it is opened again.
  }
}

// The journal is gone before the readers come in again: one that found it
// would take the change for one still going on.
void WriteTransaction::End(State state) noexcept {
  state_ = state;
  if (state != State::kHot) EndChangeLock(db_);
}

void WriteTransaction::RequireOpen() const {
  if (state_ != State::kOpen)
    throw Error(ErrorKind::kInvalidArgument,
                "the change to " + db_path_ + " has already been committed or undone");
}

void WriteTransaction::WritePage(uint32_t page, std::span<const uint8_t> bytes,
                                 std::span<const uint8_t> original) {
  RequireOpen();
  if (bytes.size() != header_.page_size)
    throw Error(ErrorKind::kInvalidArgument, "a page of " + std::to_string(bytes.size()) +
                                                 " bytes for a file of " +
                                                 std::to_string(header_.page_size) + "-byte pages");
  // Jet reads no file past its limit: the change is refused before any of
  // its pages goes to the file past it.
  if (uint64_t{page} * header_.page_size + header_.page_size > kMaxDatabaseBytes)
    throw Error(
        ErrorKind::kTooLarge,
        TooLargeMessage(db_path_, uint64_t{page} * header_.page_size + header_.page_size, false));
  // The journal exists from the first write of a page it must save, so that
  // the file shows a change in progress; its records follow at the spill.
  if (page < header_.original_pages()) {
    if (!journal_) journal_ = db_.env().CreateNew(journal_path_, db_path_);
    if (original.size() == header_.page_size && !journaled_.contains(page))
      known_originals_.try_emplace(page, original);
  } else {
    appended_.insert(page);
  }
  auto [slot, is_new] = write_slot_.try_emplace(page, write_pages_.size());
  if (is_new) {
    write_pages_.push_back(page);
    write_images_.insert(write_images_.end(), bytes.begin(), bytes.end());
  } else {
    std::copy(
        bytes.begin(), bytes.end(),
        write_images_.begin() + static_cast<std::ptrdiff_t>(slot->second * header_.page_size));
  }
  page_count_ = std::max(page_count_, page + 1);
}

std::span<const uint8_t> WriteTransaction::PendingPage(uint32_t page) const {
  auto slot = write_slot_.find(page);
  if (slot == write_slot_.end()) return {};
  return std::span(write_images_).subspan(slot->second * header_.page_size, header_.page_size);
}

uint32_t WriteTransaction::page_count() const { return page_count_; }

// Appends a record for every page written since the last spill that the
// journal does not hold yet, with its original image: no write of this
// change has reached those pages of the database. The originals the caller
// handed in are taken as they are; the others are read from the file, in
// page order (any order undoes the same), a run of consecutive pages at a
// time. Records are written a chunk at a time, and the
// contents in memory count a chunk once it is written, so that undoing a
// failed spill reads no record that is not there. Then one record with the
// sector checks of every image these writes put on a page that existed
// before the change, and the largest size they make the file: what tells,
// at recovery, that the database is the one this journal was made for
// (journal_file.h). The journal's header stays zero until the first spill
// or Commit, so a crash before then leaves a journal that recovery ignores,
// which is right: the database is untouched. After a spill, records written
// since lie past the header's count; recovery takes those that check, and a
// torn one ends them: its page, and every page journalled after it, is not
// overwritten yet.
void WriteTransaction::JournalOriginals() {
  std::vector<uint32_t> pages;
  for (uint32_t page : write_pages_)
    if (page < header_.original_pages() && !journaled_.contains(page)) pages.push_back(page);
  std::sort(pages.begin(), pages.end());
  const size_t record_size = journal::kRecordHeaderSize + header_.page_size;
  const size_t per_chunk = std::max<size_t>(1, kJournalChunkBytes / record_size);
  std::vector<uint8_t> images;
  std::vector<uint8_t> records;
  for (size_t first = 0; first < pages.size(); first += per_chunk) {
    const std::span<const uint32_t> chunk =
        std::span(pages).subspan(first, std::min(per_chunk, pages.size() - first));
    ReadOriginals(chunk, images);
    records.clear();
    for (size_t i = 0; i < chunk.size(); ++i) {
      const auto known = known_originals_.find(chunk[i]);
      journal::AppendOriginal(
          header_, chunk[i],
          known != known_originals_.end()
              ? known->second
              : std::span<const uint8_t>(images).subspan(i * header_.page_size, header_.page_size),
          records);
    }
    journal_->WriteAt(contents_.end, records);
    for (size_t i = 0; i < chunk.size(); ++i) {
      contents_.originals.push_back({chunk[i], contents_.end + i * record_size});
      journaled_.insert(chunk[i]);
    }
    contents_.end += records.size();
    header_.record_count += static_cast<uint32_t>(chunk.size());
  }
  known_originals_.clear();
  JournalWrites();
}

// The record of what this spill or commit writes. None when it writes no
// page of the original file and grows the file no further than before: the
// records already synced cover it.
void WriteTransaction::JournalWrites() {
  std::vector<uint32_t> pages;
  std::vector<uint32_t> checks;
  for (size_t i = 0; i < write_pages_.size(); ++i) {
    if (write_pages_[i] >= header_.original_pages()) continue;
    pages.push_back(write_pages_[i]);
    journal::AppendSectorChecks(
        std::span(write_images_).subspan(i * header_.page_size, header_.page_size), checks);
  }
  const uint64_t largest_size =
      std::max(contents_.largest_size, uint64_t{page_count_} * header_.page_size);
  if (pages.empty() && largest_size == contents_.largest_size) return;
  std::vector<uint8_t> record;
  journal::AppendWrites(header_, largest_size, pages, checks, record);
  journal_->WriteAt(contents_.end, record);
  contents_.end += record.size();
  contents_.largest_size = largest_size;
  header_.record_count += 1;
}

// The original images of `pages` (ascending) the caller did not hand in, each
// in its page's place in `images`, one read for each run of consecutive pages
// that are all to be read; zeros past the old end of the file.
void WriteTransaction::ReadOriginals(std::span<const uint32_t> pages,
                                     std::vector<uint8_t>& images) {
  images.resize(pages.size() * header_.page_size);
  const auto known = [&](size_t i) { return known_originals_.count(pages[i]) != 0; };
  for (size_t first = 0; first < pages.size();) {
    if (known(first)) {
      ++first;
      continue;
    }
    size_t end = first + 1;
    while (end < pages.size() && pages[end] == pages[end - 1] + 1 && !known(end)) ++end;
    const std::span<uint8_t> run =
        std::span(images).subspan(first * header_.page_size, (end - first) * header_.page_size);
    const size_t read = db_.ReadAt(uint64_t{pages[first]} * header_.page_size, run);
    std::fill(run.begin() + static_cast<std::ptrdiff_t>(read), run.end(), 0);
    first = end;
  }
}

void WriteTransaction::Commit() {
  RequireOpen();
  if (appended_.size() != page_count_ - header_.original_pages())
    throw Error(ErrorKind::kInvalidArgument, "the change to " + db_path_ +
                                                 " leaves out a page between its old end (page " +
                                                 std::to_string(header_.original_pages()) +
                                                 ") and page " + std::to_string(page_count_ - 1));
  if (write_pages_.empty() && !database_written_) {
    DiscardJournal();
    End(State::kCommitted);
    return;
  }
  JournalAheadOfDatabase();
  try {
    WriteDatabasePages();
    db_.Sync();
  } catch (const Error& e) {
    UndoAfter(e, false);
  }
  bool header_zeroed = false;
  try {
    CompleteJournal(header_zeroed);
  } catch (const Error& e) {
    UndoAfter(e, header_zeroed);
  }
  DiscardJournal();
  End(State::kCommitted);
}

void WriteTransaction::Spill() {
  RequireOpen();
  if (write_pages_.empty()) return;
  JournalAheadOfDatabase();
  database_written_ = true;
  try {
    WriteDatabasePages();
  } catch (const Error& e) {
    UndoAfter(e, false);
  }
  write_pages_.clear();
  write_images_.clear();
  write_slot_.clear();
}

void WriteTransaction::Rollback() {
  RequireOpen();
  if (!database_written_) {
    DiscardJournal();
    End(State::kRolledBack);
    return;
  }
  try {
    UndoDatabaseWrites();
  } catch (const Error& e) {
    state_ = State::kHot;
    journal_.reset();
    throw Error(e.kind(), "undoing the change to " + db_path_ + " failed (" + e.what() +
                              "); it is undone when the database is opened again");
  }
}

// Step 1: from here the journal undoes every page written so far. The
// folder sync makes the journal's name durable too: a journal whose data
// survives a power cut but whose directory entry does not would undo
// nothing; one sync of it is enough. Before the database holds a page of
// the change, one sync does for the records and the header, since a torn
// journal is ignored and the database is untouched. The first header is
// written even without a record: its old size is what cuts appended pages
// off again. Once the database holds pages of the change, the header on
// disk stays as it is: the records added since count by their checks
// (ReadValidJournal reads on past the header's number while records check),
// so one sync of them is all a spill waits for before its pages go to the
// database.
void WriteTransaction::JournalAheadOfDatabase() {
  try {
    if (!journal_) journal_ = db_.env().CreateNew(journal_path_, db_path_);
    JournalOriginals();
    if (database_written_) {
      if (durable_record_count_ != header_.record_count) journal_->Sync();
    } else {
      journal_->WriteAt(0, journal::EncodeHeader(header_));
      journal_->Sync();
      db_.env().SyncDirectoryOf(journal_path_);
    }
    durable_record_count_ = header_.record_count;
  } catch (const Error& e) {
    if (database_written_) UndoAfter(e, false);
    DiscardJournal();  // the database was not touched
    End(State::kRolledBack);
    throw;
  }
}

// Step 2 without its sync, which Commit adds and a spill leaves for later.
// Pages next to each other in the caller's order that are also consecutive
// in the file go in one write: it puts them in the file in that same order,
// so a reader that ignores the journal still sees a prefix of the writes.
void WriteTransaction::WriteDatabasePages() {
  const size_t page_size = header_.page_size;
  for (size_t first = 0; first < write_pages_.size();) {
    size_t end = first + 1;
    while (end < write_pages_.size() && write_pages_[end] == write_pages_[end - 1] + 1) ++end;
    db_.WriteAt(uint64_t{write_pages_[first]} * page_size,
                std::span(write_images_).subspan(first * page_size, (end - first) * page_size));
    first = end;
  }
}

// Zeroing the header, not removing the file, is the moment the change becomes
// permanent: if the sync that makes it durable fails, the journal is still
// open and its header can be written back to undo the change.
void WriteTransaction::CompleteJournal(bool& header_zeroed) {
  const std::array<uint8_t, journal::kHeaderSize> zeros{};
  journal_->WriteAt(0, zeros);
  header_zeroed = true;
  journal_->Sync();
}

void WriteTransaction::UndoAfter(const Error& cause, bool header_zeroed) {
  if (header_zeroed) {
    try {
      journal_->WriteAt(0, journal::EncodeHeader(header_));
    } catch (const Error& rewrite_error) {
      // Without its header the journal undoes nothing, and the database
      // holds the whole change, synced: keep it rather than undo it unsafely.
      DiscardJournal();
      End(State::kCommitted);
      throw Error(cause.kind(), std::string(cause.what()) +
                                    "; the journal could not be restored (" + rewrite_error.what() +
                                    "), so the change stays in the file");
    }
  }
  try {
    if (header_zeroed) journal_->Sync();
    UndoDatabaseWrites();
  } catch (const Error& undo_error) {
    // The journal is durable and complete (or, if its last sync failed, still
    // complete in the system's cache); leave it for recovery.
    state_ = State::kHot;
    journal_.reset();
    throw Error(cause.kind(), std::string(cause.what()) + "; undoing the change failed too (" +
                                  undo_error.what() +
                                  "), it is undone when the database is opened again");
  }
  throw cause;
}

// Every journaled image written back, the file cut to its old size and
// synced, and only then the journal removed. Records not yet synced are
// written back too: their pages still hold what the records hold, so that is
// harmless.
void WriteTransaction::UndoDatabaseWrites() {
  journal::RollBackFromJournal(db_, *journal_, contents_);
  DiscardJournal();
  End(State::kRolledBack);
}

// Best effort: a journal left behind here either has no header (ignored by
// recovery) or belongs to a database that was never touched or has been
// restored already (undoing it rewrites what is there).
void WriteTransaction::DiscardJournal() noexcept {
  if (!journal_) return;
  journal_.reset();
  try {
    db_.env().Remove(journal_path_);
    db_.env().SyncDirectoryOf(journal_path_);
  } catch (const Error&) {}
}

void RecoverHotJournal(os::Env& env, const std::string& db_path, uint32_t page_size,
                       std::chrono::milliseconds lock_wait, const ChangeUnderWayProbe& probe) {
  const std::string journal_path = journal::JournalPathFor(db_path);
  if (!env.Exists(journal_path)) return;
  std::unique_ptr<os::File> db;
  try {
    db = env.Open(db_path, os::OpenMode::kReadWrite);
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::kFileNotFound)
      throw Error(ErrorKind::kFileNotFound,
                  "file not found: " + db_path + " (its journal " + journal_path + " is kept)");
    // Windows refuses the open itself while the writer of the journal's
    // change still has the file.
    if (e.kind() == ErrorKind::kInUse) throw;
    throw Error(ErrorKind::kReadOnly,
                db_path +
                    " has an unfinished change that must be undone before it can be read, "
                    "but it cannot be opened for writing (" +
                    std::string(e.what()) + ")");
  }
  // A journal is hot only if no writer holds the database: the journal of a
  // change in progress must not be touched.
  LockForWriting(*db, db_path);
  RecoverHotJournal(*db, db_path, page_size, lock_wait, probe);
}

void RecoverHotJournal(os::File& db, const std::string& db_path, uint32_t page_size,
                       std::chrono::milliseconds lock_wait, const ChangeUnderWayProbe& probe) {
  const std::string journal_path = journal::JournalPathFor(db_path);
  std::unique_ptr<os::File> journal;
  try {
    journal = db.env().Open(journal_path, os::OpenMode::kReadOnly);
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::kFileNotFound) return;  // its writer finished meanwhile
    throw;
  }
  if (const std::optional<journal::Contents> undo =
          JournalToUndo(db, *journal, db_path, page_size, probe)) {
    // Writing the pages back is a change too: no reader may see it half
    // done, nor, until it is gone, the journal of a change undone already.
    // When undoing fails the readers stay out until `db` is closed.
    LockForChange(db, db_path, lock_wait);
    journal::RollBackFromJournal(db, *journal, *undo);
  }
  journal.reset();
  db.env().Remove(journal_path);
  db.env().SyncDirectoryOf(journal_path);
  EndChangeLock(db);
}

}  // namespace jet
