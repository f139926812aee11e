// Reads the pages of a database file through a small cache, decoding the
// per-page RC4 encoding when the database key is set. Pages are handed out as
// shared, immutable buffers, so a page stays valid while a caller holds it even
// if the cache lets go of it.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "jet/os_file.h"

namespace jet {

using PageBuffer = std::vector<uint8_t>;
using PageRef = std::shared_ptr<const PageBuffer>;

class Pager {
 public:
  // `file` is read only through this pager from now on. `page_size` is 2048
  // (Jet 3) or 4096 (Jet 4). `database_key` 0 means the pages are stored plain.
  Pager(std::unique_ptr<os::File> file, uint32_t page_size, uint32_t database_key,
        size_t cache_pages = 256);

  uint32_t page_size() const { return page_size_; }
  // Whole pages in the file.
  uint32_t page_count() const { return page_count_; }

  // Throws Error(kDamaged) for a page past the end of the file.
  PageRef Read(uint32_t page);

  // How many pages were fetched from the file (cache misses), for tests that
  // check that an operation reads only what it needs.
  uint64_t pages_read() const { return pages_read_; }

  os::File& file() { return *file_; }

  // After a committed change: the cached image of `page` is stale, and the
  // file now holds `page_count` pages.
  void Forget(uint32_t page);
  void SetPageCount(uint32_t page_count) { page_count_ = page_count; }
  uint32_t database_key() const { return database_key_; }

 private:
  std::unique_ptr<os::File> file_;
  uint32_t page_size_;
  uint32_t database_key_;
  uint32_t page_count_;
  size_t cache_pages_;
  uint64_t pages_read_ = 0;
  // Least recently used at the back.
  std::list<std::pair<uint32_t, PageRef>> lru_;
  std::unordered_map<uint32_t, std::list<std::pair<uint32_t, PageRef>>::iterator> index_;
};

}  // namespace jet
