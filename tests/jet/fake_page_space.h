// An in-memory PageSpace for tests of code that builds changes: pages live
// in a map, edits are copy-on-write (so a PageRef taken earlier keeps the old
// image, as with a real change), allocation reuses freed pages first.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "jet/base/error.h"
#include "jet/storage/page_space.h"

namespace jet::testing {

class FakePageSpace : public PageSpace {
 public:
  // Pages 0 .. first_free_page − 1 exist (zero-filled) and are in use.
  explicit FakePageSpace(uint32_t page_size = 4096, uint32_t first_free_page = 3)
      : page_size_(page_size) {
    for (uint32_t p = 0; p < first_free_page; ++p) Put(p, PageBuffer(page_size, 0));
  }

  uint32_t page_size() const override { return page_size_; }

  PageRef Read(uint32_t page) override {
    auto it = pages_.find(page);
    if (it == pages_.end()) ThrowDamaged(page, "no such page in the fake page space");
    return it->second;
  }

  PageBuffer& Edit(uint32_t page) override {
    auto it = pages_.find(page);
    if (it == pages_.end()) ThrowDamaged(page, "no such page in the fake page space");
    if (it->second.use_count() > 1) it->second = std::make_shared<PageBuffer>(*it->second);
    edited_.insert(page);
    return *it->second;
  }

  uint32_t Allocate() override {
    uint32_t page;
    if (!free_.empty()) {
      page = *free_.begin();
      free_.erase(free_.begin());
    } else {
      page = static_cast<uint32_t>(pages_.empty() ? 0 : pages_.rbegin()->first + 1);
    }
    Put(page, PageBuffer(page_size_, 0));
    allocated_.push_back(page);
    return page;
  }

  void Free(uint32_t page) override {
    if (!pages_.count(page) || free_.count(page)) ThrowDamaged(page, "freed twice or never used");
    free_.insert(page);
    freed_.push_back(page);
  }

  // Every page of a database image, in use; new pages go after its end.
  static FakePageSpace FromImage(const std::vector<uint8_t>& image, uint32_t page_size = 4096) {
    FakePageSpace space(page_size, 0);
    for (size_t at = 0; at + page_size <= image.size(); at += page_size)
      space.Put(static_cast<uint32_t>(at / page_size),
                PageBuffer(image.begin() + at, image.begin() + at + page_size));
    return space;
  }

  // All pages back to back, as the file would hold them after the change
  // (pages never allocated in between are zero-filled).
  std::vector<uint8_t> Image() const {
    std::vector<uint8_t> image;
    if (pages_.empty()) return image;
    image.resize((size_t{pages_.rbegin()->first} + 1) * page_size_, 0);
    for (const auto& [page, bytes] : pages_)
      std::copy(bytes->begin(), bytes->end(), image.begin() + size_t{page} * page_size_);
    return image;
  }

  // The images of pages 0, 1, ... up to the first page there is not.
  std::vector<PageBuffer> Pages() const {
    std::vector<PageBuffer> pages;
    for (auto it = pages_.find(0); it != pages_.end() && it->first == pages.size(); ++it)
      pages.push_back(*it->second);
    return pages;
  }

  void Put(uint32_t page, PageBuffer bytes) {
    pages_[page] = std::make_shared<PageBuffer>(std::move(bytes));
  }

  bool IsFree(uint32_t page) const { return free_.count(page) > 0; }
  const std::vector<uint32_t>& allocated() const { return allocated_; }
  const std::vector<uint32_t>& freed() const { return freed_; }
  const std::set<uint32_t>& edited() const { return edited_; }

 private:
  uint32_t page_size_;
  std::map<uint32_t, std::shared_ptr<PageBuffer>> pages_;
  std::set<uint32_t> free_;
  std::vector<uint32_t> allocated_;
  std::vector<uint32_t> freed_;
  std::set<uint32_t> edited_;
};

}  // namespace jet::testing
