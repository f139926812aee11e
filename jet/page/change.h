// One all-or-nothing change to a database file: the pages it edits and
// allocates are staged in memory, read back through Read with the edits, and
// reach the file at Commit, through the rollback journal. Commit writes the
// pages this change allocated first, then the global usage map (page 1), then
// every other page in the order of its first edit, so callers edit the pages
// that make new ones reachable after the pages themselves. A change that holds
// a budget of staged pages spills them to the file ahead of its commit. Why
// the order, how spills go and what other readers see meanwhile:
// docs/journal.md and docs/other-readers.md.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "jet/base/page_set.h"
#include "jet/page/spill_budget.h"
#include "jet/storage/journal.h"
#include "jet/storage/page_space.h"
#include "jet/storage/pager.h"

namespace jet {

class Change final : public GrowingPageSpace {
 public:
  // Starts a change of the database behind `pager`, whose file must be open
  // read-write. Takes the writer's lock, and keeps the readers out until the
  // change ends (WriteTransaction::Begin): Error(kInUse) when another program
  // uses the database or its readers do not finish within `lock_wait`.
  // `spill_budget_pages` must exceed kPagesKeptAtSpill
  // (Error(kInvalidArgument)); tests lower it to spill small changes.
  Change(Pager& pager, const std::string& path, size_t spill_budget_pages = kSpillBudgetPages,
         std::chrono::milliseconds lock_wait = kDefaultLockWait);
  ~Change() override;  // abandons the change unless committed
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  uint32_t page_size() const override { return pager_.page_size(); }
  PageRef Read(uint32_t page) override { return pager_.Read(page); }
  PageBuffer& Edit(uint32_t page) override;
  uint32_t Allocate() override;
  void Free(uint32_t page) override;

  uint32_t page_count() const override { return pager_.page_count(); }
  bool empty() const { return edit_order_.empty() && !spilled_; }

  // A point inside the change that it can return to, for several operations
  // that make one change on disk together while each of them may fail alone.
  // Only the latest savepoint can be returned to; marking a new one forgets
  // the one before.
  struct Savepoint {
    size_t edits = 0;
    uint32_t page_count = 0;
    uint32_t free_search_from = 0;
    uint64_t spills = 0;
  };
  // From here on, the first edit of each page already staged keeps a copy of
  // its image, so that ReturnTo can put it back.
  Savepoint Mark();
  // Puts every staged page back as it was at `savepoint` (the latest Mark)
  // and forgets the pages staged and allocated since. Once the change spilled
  // after the savepoint, the file holds pages of it that only the journal can
  // undo: the whole change is abandoned then (the file as it was before the
  // change) and false returned. Never throws.
  bool ReturnTo(const Savepoint& savepoint) noexcept;
  bool done() const { return done_; }
  // How many times the change has spilled so far.
  uint64_t spills() const { return spills_; }
  // Spills now: every staged page goes to the file through the journal, so
  // that the edits made after it reach the file after everything before it.
  // Throws as Commit, the change then over and undone.
  void Flush();

  // Makes the change durable, or throws and leaves the file as it was. Edit,
  // Allocate and AppendPage may throw the same way when they spill: the
  // change is then over, undone.
  void Commit();

  uint32_t AppendPage() override;

 private:
  void RequireOpen() const;
  void MakeRoom();
  void Spill();
  void HandStagedPages();
  void Abandon() noexcept;
  // Before `page` is staged or edited: what a return to the savepoint needs.
  void KeepForSavepoint(uint32_t page);

  Pager& pager_;
  size_t spill_budget_pages_;
  std::unique_ptr<WriteTransaction> transaction_;
  // The staged pages, in the order of their first edit.
  std::vector<uint32_t> edit_order_;
  PageSet allocated_;
  // No page below this one is free but those in freed_: where the next
  // search of the global map starts, so that allocating many pages does not
  // rescan the map each time.
  uint32_t free_search_from_ = 0;
  // Pages this change freed and has not handed out again. Allocate takes the
  // lowest of them before it searches, so that a page freed and taken again
  // (as a type change does for every long value it replaces) does not send
  // the search back over the rest of the map. As they were at the latest Mark.
  std::set<uint32_t> freed_;
  std::set<uint32_t> freed_at_mark_;
  bool spilled_ = false;
  bool done_ = false;
  uint64_t spills_ = 0;
  // Since the latest Mark: the images of pages staged before it, as they were
  // then, and the pages first staged or allocated after it.
  bool marked_ = false;
  std::unordered_map<uint32_t, PageBuffer> images_at_mark_;
  PageSet staged_since_mark_;
  std::vector<uint32_t> allocated_since_mark_;
};

}  // namespace jet
