// Makes every change to a database file atomic: after a crash, a full disk or
// a failing write or sync, the file holds either all of a change or none of it,
// once RecoverHotJournal has run. It works on whole pages and knows nothing of
// what they hold. A WriteTransaction keeps page writes in memory until Commit
// or a Spill, saving each existing page's original image in the journal
// `<database>-journal` first.
//
// The commit steps, spills, the states of a transaction and what a program
// that ignores the journal sees meanwhile: docs/journal.md and
// docs/other-readers.md.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/page_set.h"
#include "jet/os/env.h"
#include "jet/os/file_lock.h"
#include "jet/storage/journal_file.h"
#include "jet/storage/journal_match.h"

namespace jet {

class WriteTransaction {
 public:
  // Locks `db` for writing (see file_lock.h; the lock lasts until `db` is
  // closed) and starts a change, whose journal is made in db.env(). `db`
  // must be open read-write and stay open for the life of the transaction.
  // The change keeps the readers out (LockForChange) until it is committed
  // or undone, or, when undoing it failed, until `db` is closed: the file may
  // hold part of it until then.
  // Throws Error(kInUse) when another program uses the database or readers
  // of it do not finish within `lock_wait`, Error(kUnsupported) when an
  // earlier change still has to be recovered, Error(kInvalidArgument) for a
  // page size that is not a power of two from 512 to 65536, Error(kTooLarge)
  // for a file past Jet's 2 GB limit already.
  static std::unique_ptr<WriteTransaction> Begin(
      os::File& db, const std::string& db_path, uint32_t page_size,
      std::chrono::milliseconds lock_wait = kDefaultLockWait);
  ~WriteTransaction();  // rolls back if still open; never throws
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  // Sets the new image of `page` (exactly one page of bytes). A page past the
  // end grows the file; no page may be left out between the old end and the
  // highest page written. Writing a page again replaces its image and keeps
  // the place of its first write in the order (until a spill writes it). A
  // page that would end past Jet's 2 GB limit (size_limit.h) is refused with
  // Error(kTooLarge), the transaction still open, so that the caller can
  // undo the whole change before the file holds any of it past the limit.
  //
  // `original`, when the caller has it, is the page's image in the file as
  // it is now (empty: not known), which the journal then saves instead of
  // reading the page again. It must stay valid until the next Spill or
  // Commit, and must be the file's image: the caller read it before any
  // write of this transaction reached the page. It counts only for a page
  // that existed before the change and is not journaled yet.
  void WritePage(uint32_t page, std::span<const uint8_t> bytes,
                 std::span<const uint8_t> original = {});

  // The image this transaction holds for `page` until it writes it to the
  // database, or an empty span (never written, or already written by a
  // spill). Valid until the next call that writes, spills or ends the change.
  std::span<const uint8_t> PendingPage(uint32_t page) const;
  // Pages in the file once the change is committed.
  uint32_t page_count() const;

  // Writes the pages held so far to the database, after the journal that
  // undoes them is durable, and forgets them; does nothing when none is held.
  // The change stays open. On failure it throws and the file is as it was
  // (at once, or through RecoverHotJournal when undoing failed as well).
  void Spill();

  // Makes the change durable, or throws and leaves the file as it was (at once,
  // or through RecoverHotJournal when undoing failed as well). One case is
  // left that no order of writes avoids: when the sync that completes the
  // change fails and then the journal's header cannot be written back, the
  // change stays in the file, and the error says so ("stays in the file").
  // A page left out after the old end is refused (kInvalidArgument) with the
  // transaction still open.
  void Commit();
  // Forgets the change. Pages a spill wrote are written back from the journal
  // and the file cut to its old size; if that fails it throws, and the
  // journal is left for RecoverHotJournal.
  void Rollback();

 private:
  enum class State { kOpen, kCommitted, kRolledBack, kHot };

  WriteTransaction(os::File& db, std::string db_path, uint32_t page_size, uint64_t salt);
  void RequireOpen() const;
  // Leaves kOpen: the readers come in again unless the file may hold part
  // of the change (kHot).
  void End(State state) noexcept;
  void JournalOriginals();
  void JournalWrites();
  void ReadOriginals(std::span<const uint32_t> pages, std::vector<uint8_t>& images);
  void JournalAheadOfDatabase();
  void WriteDatabasePages();
  void CompleteJournal(bool& header_zeroed);
  [[noreturn]] void UndoAfter(const Error& cause, bool header_zeroed);
  void UndoDatabaseWrites();
  void DiscardJournal() noexcept;

  os::File& db_;
  std::string db_path_;
  std::string journal_path_;
  // What the journal holds so far, and its header (a part of it).
  journal::Contents contents_;
  journal::Header& header_;
  std::unique_ptr<os::File> journal_;
  PageSet journaled_;
  // Pages written at or after the old end, to find a page left out.
  PageSet appended_;
  // The caller's writes since the last spill, in the order of their first
  // write: the pages, and their images one after another in the same order
  // (so that a run of consecutive pages goes to the file in one write). The
  // buffer keeps its memory from spill to spill.
  std::vector<uint32_t> write_pages_;
  std::vector<uint8_t> write_images_;
  std::unordered_map<uint32_t, size_t> write_slot_;
  // The callers' images of pages still to be journaled, as the file holds
  // them (WritePage's `original`), until the next spill journals them.
  std::unordered_map<uint32_t, std::span<const uint8_t>> known_originals_;
  uint32_t page_count_;
  // Records counted by the header last written and synced; a spill that adds
  // none leaves that header as it is.
  std::optional<uint32_t> durable_record_count_;
  // A spill has written pages to the database: undoing now needs the journal.
  bool database_written_ = false;
  State state_ = State::kOpen;
};

// Undoes an interrupted change before the database is read: when a complete
// journal made for this database is beside `db_path` in `env`, its pages
// are written back and the file cut to its original size; then the journal
// is removed.
// A journal with nothing to undo (never synced, or its change complete) is
// only removed; so is one that cannot be read whole while the database shows
// no sign of its change, by the journal's own records or by `probe`.
// Does nothing, and creates nothing, when there is no journal. `page_size` 0
// takes the journal's page size. Call it before opening the database, since
// it takes the writer's lock itself, and keeps the readers out while it
// writes: Error(kInUse) when another program uses the database (its journal
// may be live) or its readers do not finish within `lock_wait`,
// Error(kReadOnly) when a journal is there but the database cannot be opened
// for writing, Error(kFileNotFound) when the journal's database is missing
// (journal kept). A journal that was not made for the database as it is
// (another database, a backup put back, another page size) is refused with
// Error(kJournalForeign), one that cannot be read whole beside a database
// its change had begun to write with Error(kJournalUnreadable); both files
// stay as they are (journal_match.h).
void RecoverHotJournal(os::Env& env, const std::string& db_path, uint32_t page_size,
                       std::chrono::milliseconds lock_wait = kDefaultLockWait,
                       const ChangeUnderWayProbe& probe = {});

// The same on `db`, open for writing, whose writer's lock the caller holds;
// a reader's lock `db` holds is kept. The journal is looked for in db.env().
void RecoverHotJournal(os::File& db, const std::string& db_path, uint32_t page_size,
                       std::chrono::milliseconds lock_wait = kDefaultLockWait,
                       const ChangeUnderWayProbe& probe = {});

}  // namespace jet
