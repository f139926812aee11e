#include "jet/storage/journal_overlay.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "jet/base/error.h"
#include "jet/os/file_lock.h"
#include "jet/storage/journal.h"
#include "jet/storage/journal_file.h"
#include "jet/storage/journal_match.h"

namespace jet {
namespace {

// The database as it was before the change the journal undoes: journaled
// pages from the journal, the others from the file, nothing past the
// original size. Reads only.
class BeforeChangeFile final : public os::File {
 public:
  BeforeChangeFile(std::unique_ptr<os::File> db, std::unique_ptr<os::File> journal,
                   const journal::Contents& contents)
      : File(db->path(), db->env()),
        db_(std::move(db)),
        journal_(std::move(journal)),
        header_(contents.header) {
    for (const journal::Original& original : contents.originals)
      image_of_page_.try_emplace(original.page, journal::ImageOffset(header_, original));
  }

  size_t ReadAt(uint64_t offset, std::span<uint8_t> buf) override {
    const uint64_t end = std::min<uint64_t>(offset + buf.size(), header_.original_size);
    size_t done = 0;
    while (offset + done < end) {
      const uint64_t at = offset + done;
      const uint32_t page = static_cast<uint32_t>(at / header_.page_size);
      const uint64_t in_page = at % header_.page_size;
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(header_.page_size - in_page, end - at));
      std::span<uint8_t> part = buf.subspan(done, n);
      size_t got;
      if (auto found = image_of_page_.find(page); found != image_of_page_.end()) {
        got = journal_->ReadAt(found->second + in_page, part);
      } else {
        got = db_->ReadAt(at, part);
      }
      done += got;
      if (got < n) break;
    }
    return done;
  }

  void WriteAt(uint64_t, std::span<const uint8_t>) override { Refuse(); }
  void Sync() override { Refuse(); }
  uint64_t Size() override { return std::min(header_.original_size, db_->Size()); }
  void Truncate(uint64_t) override { Refuse(); }
  os::WriterLock TryLockForWriting() override { Refuse(); }
  bool TrySetRangeLock(os::RangeLock lock) override { return db_->TrySetRangeLock(lock); }

 private:
  [[noreturn]] void Refuse() const {
    throw Error(ErrorKind::kReadOnly, path() +
                                          " is read as it was before an interrupted change, "
                                          "for reading only");
  }

  std::unique_ptr<os::File> db_;
  std::unique_ptr<os::File> journal_;
  journal::Header header_;
  // Where the original image of each journaled page lies in the journal.
  std::unordered_map<uint32_t, uint64_t> image_of_page_;
};

std::unique_ptr<os::File> OpenLockedForReading(os::Env& env, const std::string& db_path,
                                               std::chrono::milliseconds lock_wait) {
  auto db = env.Open(db_path, os::OpenMode::kReadOnly);
  LockForReading(*db, db_path, lock_wait);
  return db;
}

}  // namespace

// Holding the reader's lock, no change of this engine is open: a journal seen
// then was left by one that stopped. Undoing it needs the change's lock,
// which our own reader's lock would keep out, so the file is let go for it.
std::unique_ptr<os::File> OpenForReading(os::Env& env, const std::string& db_path,
                                         std::chrono::milliseconds lock_wait,
                                         const ChangeUnderWayProbe& probe) {
  const std::string journal_path = journal::JournalPathFor(db_path);
  auto db = OpenLockedForReading(env, db_path, lock_wait);
  if (!env.Exists(journal_path)) return db;
  db.reset();
  try {
    RecoverHotJournal(env, db_path, 0, lock_wait, probe);
    db = OpenLockedForReading(env, db_path, lock_wait);
    // Another change may have begun and stopped again in between; its
    // journal is read through below.
    if (!env.Exists(journal_path)) return db;
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::kInUse)
      throw Error(ErrorKind::kInUse,
                  db_path + " is being changed by another program (its journal " + journal_path +
                      " is there), so it cannot be read now: " + e.what());
    // The file cannot be written (kReadOnly), or the journal could not be
    // removed after undoing (kIo): read through the journal.
    if (e.kind() != ErrorKind::kReadOnly && e.kind() != ErrorKind::kIo) throw;
    db = OpenLockedForReading(env, db_path, lock_wait);
  }
  std::unique_ptr<os::File> journal;
  try {
    journal = env.Open(journal_path, os::OpenMode::kReadOnly);
  } catch (const Error& e) {
    if (e.kind() == ErrorKind::kFileNotFound) return db;  // its change ended meanwhile
    throw;
  }
  const std::optional<journal::Contents> undo = JournalToUndo(*db, *journal, db_path, 0, probe);
  if (!undo) return db;
  return std::make_unique<BeforeChangeFile>(std::move(db), std::move(journal), *undo);
}

}  // namespace jet
