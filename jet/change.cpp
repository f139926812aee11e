#include "jet/change.h"

#include <algorithm>

#include "jet/error.h"
#include "jet/global_map.h"

namespace jet {

Change::Change(Pager& pager, const std::string& path) : pager_(pager) {
  if (pager.page_size() != 4096)
    throw Error(ErrorKind::kReadOnly, "Jet 3 databases are read only: " + path);
  // Pages written back encoded would need an encoder checked against Jet.
  if (pager.database_key() != 0)
    throw Error(ErrorKind::kUnsupported, "encoded databases cannot be changed: " + path);
  transaction_ = WriteTransaction::Begin(pager.file(), path, pager.page_size());
}

Change::~Change() {
  // Unless committed, nothing reached the file; the transaction rolls back.
  if (!done_) pager_.EndStaging(false);
}

PageBuffer& Change::Edit(uint32_t page) {
  if (done_) throw Error(ErrorKind::kInvalidArgument, "the change is over");
  if (!pager_.IsStaged(page)) edit_order_.push_back(page);
  return pager_.Stage(page);
}

uint32_t Change::Allocate() {
  if (done_) throw Error(ErrorKind::kInvalidArgument, "the change is over");
  uint32_t page;
  if (auto free_page = global_map::FindFreePage(*this)) {
    page = *free_page;
    if (!pager_.IsStaged(page)) edit_order_.push_back(page);
    // A reused page may still hold what it held before it was freed.
    pager_.StageZeroed(page);
  } else {
    page = AppendPage();
  }
  allocated_.insert(page);
  global_map::SetFree(*this, page, false);
  return page;
}

uint32_t Change::AppendPage() {
  if (done_) throw Error(ErrorKind::kInvalidArgument, "the change is over");
  uint32_t page = pager_.StageNewPage();
  edit_order_.push_back(page);
  allocated_.insert(page);
  return page;
}

void Change::Free(uint32_t page) {
  if (page < 3 || page >= pager_.page_count())
    throw Error(ErrorKind::kInvalidArgument, "page " + std::to_string(page) + " cannot be freed");
  global_map::SetFree(*this, page, true);
}

void Change::Commit() {
  if (done_) throw Error(ErrorKind::kInvalidArgument, "the change is over");
  done_ = true;
  // New pages first, then the global map that marks them used, then the rest
  // as the caller edited them.
  std::vector<uint32_t> order;
  order.reserve(edit_order_.size());
  for (uint32_t p : edit_order_)
    if (allocated_.count(p)) order.push_back(p);
  std::sort(order.begin(), order.end());
  if (pager_.IsStaged(1) && !allocated_.count(1)) order.push_back(1);
  for (uint32_t p : edit_order_)
    if (!allocated_.count(p) && p != 1) order.push_back(p);
  try {
    for (uint32_t p : order) transaction_->WritePage(p, pager_.StagedImage(p));
    transaction_->Commit();
  } catch (...) {
    pager_.EndStaging(false);
    throw;
  }
  pager_.EndStaging(true);
}

}  // namespace jet
