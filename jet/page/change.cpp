#include "jet/page/change.h"

#include <algorithm>

#include "jet/base/error.h"
#include "jet/page/global_map.h"

namespace jet {

Change::Change(Pager& pager, const std::string& path, size_t spill_budget_pages,
               std::chrono::milliseconds lock_wait)
    : pager_(pager), spill_budget_pages_(spill_budget_pages) {
  if (pager.page_size() != 4096)
    throw Error(ErrorKind::kReadOnly, "Jet 3 databases are read only: " + path);
  // Pages written back encoded would need an encoder checked against Jet.
  if (pager.database_key() != 0)
    throw Error(ErrorKind::kUnsupported, "encoded databases cannot be changed: " + path);
  if (spill_budget_pages <= kPagesKeptAtSpill)
    throw Error(ErrorKind::kInvalidArgument, "a change must be able to hold more than " +
                                                 std::to_string(kPagesKeptAtSpill) + " pages");
  transaction_ = WriteTransaction::Begin(pager.file(), path, pager.page_size(), lock_wait);
}

Change::~Change() {
  if (!done_) Abandon();
}

void Change::RequireOpen() const {
  if (done_) throw Error(ErrorKind::kInvalidArgument, "the change is over");
}

PageBuffer& Change::Edit(uint32_t page) {
  RequireOpen();
  KeepForSavepoint(page);
  if (!pager_.IsStaged(page)) {
    MakeRoom();
    edit_order_.push_back(page);
  }
  return pager_.Stage(page);
}

uint32_t Change::Allocate() {
  RequireOpen();
  MakeRoom();
  uint32_t page;
  std::optional<uint32_t> reused;
  if (!freed_.empty() && *freed_.begin() < free_search_from_) {
    // Lower than any page the search below could find.
    reused = *freed_.begin();
  } else if ((reused = global_map::FindFreePage(*this, free_search_from_))) {
    free_search_from_ = *reused + 1;
  }
  if (reused) {
    page = *reused;
    freed_.erase(page);
    KeepForSavepoint(page);
    if (!pager_.IsStaged(page)) edit_order_.push_back(page);
    // A reused page may still hold what it held before it was freed.
    pager_.StageZeroed(page);
  } else {
    // Nothing below the end is free; only a Free can make a page free again.
    free_search_from_ = pager_.page_count();
    page = AppendPage();
  }
  if (allocated_.insert(page) && marked_) allocated_since_mark_.push_back(page);
  global_map::SetFree(*this, page, false);
  return page;
}

uint32_t Change::AppendPage() {
  RequireOpen();
  MakeRoom();
  uint32_t page = pager_.StageNewPage();
  edit_order_.push_back(page);
  if (marked_) staged_since_mark_.insert(page);
  if (allocated_.insert(page) && marked_) allocated_since_mark_.push_back(page);
  return page;
}

void Change::Free(uint32_t page) {
  if (page < 3 || page >= pager_.page_count())
    throw Error(ErrorKind::kInvalidArgument, "page " + std::to_string(page) + " cannot be freed");
  global_map::SetFree(*this, page, true);
  freed_.insert(page);
}

// Called before a page is staged that was not: room for one more.
void Change::MakeRoom() {
  if (pager_.staged_count() >= spill_budget_pages_) Spill();
}

void Change::Spill() {
  try {
    HandStagedPages();
    transaction_->Spill();
  } catch (...) {
    Abandon();
    throw;
  }
  ++spills_;
  pager_.ReleaseStaged(kPagesKeptAtSpill);
  std::erase_if(edit_order_, [&](uint32_t p) { return !pager_.IsStaged(p); });
  spilled_ = true;
}

void Change::Flush() {
  RequireOpen();
  Spill();
}

Change::Savepoint Change::Mark() {
  RequireOpen();
  marked_ = true;
  images_at_mark_.clear();
  staged_since_mark_.clear();
  allocated_since_mark_.clear();
  freed_at_mark_ = freed_;
  return {edit_order_.size(), pager_.page_count(), free_search_from_, spills_};
}

void Change::KeepForSavepoint(uint32_t page) {
  if (!marked_ || staged_since_mark_.contains(page)) return;
  if (!pager_.IsStaged(page)) {
    staged_since_mark_.insert(page);
  } else if (!images_at_mark_.count(page)) {
    images_at_mark_.emplace(page, pager_.StagedImage(page));
  }
}

bool Change::ReturnTo(const Savepoint& savepoint) noexcept {
  if (done_) return false;
  if (!marked_ || spills_ != savepoint.spills) {
    Abandon();
    return false;
  }
  staged_since_mark_.ForEach([&](uint32_t page) { pager_.Unstage(page); });
  // Written in place: readers holding the staged image see it restored.
  for (auto& [page, image] : images_at_mark_) pager_.Stage(page) = std::move(image);
  pager_.DropNewPagesFrom(savepoint.page_count);
  edit_order_.resize(savepoint.edits);
  for (uint32_t page : allocated_since_mark_) allocated_.erase(page);
  free_search_from_ = savepoint.free_search_from;
  freed_ = std::move(freed_at_mark_);
  marked_ = false;
  images_at_mark_.clear();
  staged_since_mark_.clear();
  allocated_since_mark_.clear();
  return true;
}

void Change::Commit() {
  RequireOpen();
  try {
    HandStagedPages();
    transaction_->Commit();
  } catch (...) {
    Abandon();
    throw;
  }
  done_ = true;
  pager_.EndStaging(true);
}

// New pages first, then the global map that marks them used, then the rest
// as the caller edited them.
void Change::HandStagedPages() {
  std::vector<uint32_t> order;
  order.reserve(edit_order_.size());
  for (uint32_t p : edit_order_)
    if (allocated_.contains(p)) order.push_back(p);
  std::sort(order.begin(), order.end());
  if (pager_.IsStaged(1) && !allocated_.contains(1)) order.push_back(1);
  for (uint32_t p : edit_order_)
    if (!allocated_.contains(p) && p != 1) order.push_back(p);
  // The file's images go along so that the journal need not read the pages
  // again: the pages a change edits are those it has just read.
  for (uint32_t p : order) transaction_->WritePage(p, pager_.StagedImage(p), pager_.FileImage(p));
}

// The transaction goes first: it writes back what spills wrote (or, if it
// cannot, leaves its journal for recovery), and only then may the pager
// read the file afresh.
void Change::Abandon() noexcept {
  done_ = true;
  transaction_.reset();
  pager_.EndStaging(false);
}

}  // namespace jet
