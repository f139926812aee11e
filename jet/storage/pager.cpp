/*
 * Serves pages from three layers, tried in order: images staged by the current change, a
 * least-recently-used cache, and the file, whose pages are decoded on reading. Staging copies a
 * page, so edits stay out of the cached image. ReleaseStaged drops staged images once the file
 * holds them, and EndStaging closes the change, keeping or resetting the page count.
 */
#include "jet/storage/pager.h"

#include <algorithm>
#include <array>
#include <string>

#include "jet/base/error.h"
#include "jet/storage/rc4.h"

namespace jet {

Pager::Pager(std::unique_ptr<os::File> file, uint32_t page_size, uint32_t database_key,
             size_t cache_pages)
    : file_(std::move(file)),
      page_size_(page_size),
      database_key_(database_key),
      page_count_(0),
      cache_pages_(cache_pages == 0 ? 1 : cache_pages) {
  // Division rounds down, so a partial page at the end of the file is not counted.
  uint64_t pages = file_->Size() / page_size_;
  page_count_ = pages > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(pages);
  file_page_count_ = page_count_;
  committed_page_count_ = page_count_;
}

PageRef Pager::Read(uint32_t page) {
  if (!staged_.empty())
    if (auto it = staged_.find(page); it != staged_.end()) return it->second.image;
  if (auto it = index_.find(page); it != index_.end()) {
    // Splicing moves the node without invalidating the iterator kept in index_.
    lru_.splice(lru_.begin(), lru_, it->second);
    return it->second->second;
  }
  if (page >= file_page_count_)
    ThrowDamaged(page, "page lies past the end of the file (" + std::to_string(file_page_count_) +
                           " pages)");

  auto buffer = std::make_shared<PageBuffer>(page_size_);
  size_t got = file_->ReadAt(static_cast<uint64_t>(page) * page_size_, *buffer);
  if (got != page_size_) ThrowDamaged(page, "the file ends inside this page");
  ++pages_read_;
  // Page 0 carries its own mask; every other page is encoded with its own key.
  if (database_key_ != 0 && page != 0) {
    // The key is the XOR in little-endian order: database key 0x01020304 and page 5 give
    // 0x01020301, so bytes 01 03 02 01.
    uint32_t k = database_key_ ^ page;
    std::array<uint8_t, 4> key{static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8),
                               static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 24)};
    Rc4Transform(key, *buffer);
  }

  PageRef ref = std::move(buffer);
  lru_.emplace_front(page, ref);
  index_[page] = lru_.begin();
  while (lru_.size() > cache_pages_) {
    index_.erase(lru_.back().first);
    lru_.pop_back();
  }
  return ref;
}

PageBuffer& Pager::Stage(uint32_t page) {
  ++stage_clock_;
  if (auto it = staged_.find(page); it != staged_.end()) {
    it->second.last_staged = stage_clock_;
    return *it->second.image;
  }
  if (page >= page_count_)
    ThrowDamaged(page,
                 "page lies past the end of the file (" + std::to_string(page_count_) + " pages)");
  // A page past file_page_count_ exists only in this change, so it has no file image and starts as
  // zeros.
  PageRef file_image = page < file_page_count_ ? Read(page) : nullptr;
  auto image = file_image ? std::make_shared<PageBuffer>(*file_image)
                          : std::make_shared<PageBuffer>(page_size_, 0);
  return *staged_.emplace(page, Staged{std::move(image), stage_clock_, std::move(file_image)})
              .first->second.image;
}

PageBuffer& Pager::StageZeroed(uint32_t page) {
  PageBuffer& image = Stage(page);
  std::fill(image.begin(), image.end(), 0);
  return image;
}

uint32_t Pager::StageNewPage() {
  if (page_count_ == UINT32_MAX)
    throw Error(ErrorKind::kUnsupported, "the file cannot grow further");
  // The count is raised first because Stage rejects pages at or past page_count_.
  uint32_t page = page_count_++;
  Stage(page);
  return page;
}

void Pager::ForgetCached(uint32_t page) {
  if (auto it = index_.find(page); it != index_.end()) {
    lru_.erase(it->second);
    index_.erase(it);
  }
}

void Pager::ReleaseStaged(size_t keep_recent) {
  // The pages staged last are those of the `keep_recent` highest stamps.
  std::vector<uint64_t> stamps;
  stamps.reserve(staged_.size());
  for (const auto& [page, staged] : staged_) stamps.push_back(staged.last_staged);
  uint64_t oldest_kept = 0;
  if (keep_recent == 0) {
    oldest_kept = UINT64_MAX;
  } else if (stamps.size() > keep_recent) {
    auto nth = stamps.end() - static_cast<std::ptrdiff_t>(keep_recent);
    std::nth_element(stamps.begin(), nth, stamps.end());
    // With stamps 3, 5, 8, 9 and keep_recent 2, this gives 8, so 8 and 9 stay. With no more stamps
    // than keep_recent, the bound stays 0 and nothing is dropped.
    oldest_kept = *nth;
  }
  for (auto it = staged_.begin(); it != staged_.end();) {
    // A count above 1 means someone besides staged_ still holds the image, so it stays staged
    // whatever its age.
    const bool held = it->second.image.use_count() > 1;
    if (it->second.last_staged >= oldest_kept || held) {
      it->second.file_image.reset();  // the file holds the staged image now
      ++it;
      continue;
    }
    ForgetCached(it->first);  // the image from before the change
    it = staged_.erase(it);
  }
  // Pages this change appended can now be read from the file, which Read refused before.
  file_page_count_ = page_count_;
  released_ = true;
}

void Pager::EndStaging(bool committed) {
  if (!committed && released_) {
    // After a release, Read may have cached images this change wrote to the file; which pages is
    // no longer recorded, so the whole cache goes.
    lru_.clear();
    index_.clear();
  }
  for (const auto& [page, staged] : staged_) ForgetCached(page);
  staged_.clear();
  released_ = false;
  if (committed) committed_page_count_ = page_count_;
  page_count_ = file_page_count_ = committed_page_count_;
}

}  // namespace jet
