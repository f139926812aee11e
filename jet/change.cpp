#include "jet/change.h"

#include <algorithm>

#include "jet/error.h"
#include "jet/global_map.h"

namespace jet {

Change::Change(Pager& pager, const std::string& path)
    : pager_(pager), page_count_(pager.page_count()) {
  if (pager.page_size() != 4096)
    throw Error(ErrorKind::kReadOnly, "Jet 3 databases are read only: " + path);
  // Pages written back encoded would need an encoder checked against Jet.
  if (pager.database_key() != 0)
    throw Error(ErrorKind::kUnsupported, "encoded databases cannot be changed: " + path);
  transaction_ = WriteTransaction::Begin(pager.file(), path, pager.page_size());
}

Change::~Change() = default;  // the transaction rolls back unless committed

PageBuffer& Change::Stage(uint32_t page, std::shared_ptr<PageBuffer> image) {
  auto [it, inserted] = staged_.emplace(page, std::move(image));
  if (inserted) edit_order_.push_back(page);
  return *it->second;
}

PageRef Change::Read(uint32_t page) {
  if (auto it = staged_.find(page); it != staged_.end()) return it->second;
  if (page >= pager_.page_count() && page < page_count_)
    return std::make_shared<PageBuffer>(pager_.page_size(), 0);
  return pager_.Read(page);
}

PageBuffer& Change::Edit(uint32_t page) {
  if (done_) throw Error(ErrorKind::kInvalidArgument, "the change is over");
  if (auto it = staged_.find(page); it != staged_.end()) return *it->second;
  if (page >= page_count_)
    ThrowDamaged(page, "page lies past the end of the file (" + std::to_string(page_count_) +
                           " pages)");
  if (page >= pager_.page_count()) {
    allocated_.insert(page);
    return Stage(page, std::make_shared<PageBuffer>(pager_.page_size(), 0));
  }
  PageRef current = pager_.Read(page);
  return Stage(page, std::make_shared<PageBuffer>(*current));
}

uint32_t Change::Allocate() {
  if (done_) throw Error(ErrorKind::kInvalidArgument, "the change is over");
  uint32_t page;
  if (auto free_page = global_map::FindFreePage(*this, page_count_)) {
    page = *free_page;
  } else {
    page = page_count_++;
  }
  // A reused page may still hold what it held before it was freed.
  allocated_.insert(page);
  auto fresh = std::make_shared<PageBuffer>(pager_.page_size(), 0);
  if (auto it = staged_.find(page); it != staged_.end()) {
    *it->second = *fresh;
  } else {
    Stage(page, fresh);
  }
  global_map::SetFree(*this, page, false, page_count_);
  return page;
}

void Change::Free(uint32_t page) {
  if (page < 3 || page >= page_count_)
    throw Error(ErrorKind::kInvalidArgument, "page " + std::to_string(page) + " cannot be freed");
  global_map::SetFree(*this, page, true, page_count_);
}

void Change::Commit() {
  if (done_) throw Error(ErrorKind::kInvalidArgument, "the change is over");
  done_ = true;
  std::vector<uint32_t> order;
  order.reserve(edit_order_.size());
  // New pages first, then the global map that marks them used, then the rest
  // as the caller edited them.
  std::vector<uint32_t> fresh(allocated_.begin(), allocated_.end());
  std::sort(fresh.begin(), fresh.end());
  for (uint32_t p : fresh)
    if (staged_.count(p)) order.push_back(p);
  if (staged_.count(1) && !allocated_.count(1)) order.push_back(1);
  for (uint32_t p : edit_order_)
    if (!allocated_.count(p) && p != 1) order.push_back(p);

  // Pages appended must leave no gap: one allocated then given back is still
  // written, as a zero page the global map calls free.
  for (uint32_t p = pager_.page_count(); p < page_count_; ++p)
    if (!staged_.count(p)) {
      Stage(p, std::make_shared<PageBuffer>(pager_.page_size(), 0));
      order.insert(order.begin(), p);
    }
  for (uint32_t p : order) transaction_->WritePage(p, *staged_.at(p));
  try {
    transaction_->Commit();
  } catch (...) {
    for (uint32_t p : order) pager_.Forget(p);
    throw;
  }
  for (uint32_t p : order) pager_.Forget(p);
  pager_.SetPageCount(page_count_);
}

}  // namespace jet
