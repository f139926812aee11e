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

#include "jet/os/env.h"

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
  // Whole pages in the file, with the pages a change in progress adds.
  uint32_t page_count() const { return page_count_; }

  // The page's current image: the one a change in progress staged, else the
  // file's. Throws Error(kDamaged) for a page past the end of the file.
  PageRef Read(uint32_t page);

  // How many pages were fetched from the file (cache misses), for tests that
  // check that an operation reads only what it needs.
  uint64_t pages_read() const { return pages_read_; }

  os::File& file() { return *file_; }
  uint32_t database_key() const { return database_key_; }

  // Staging, for the one change in progress (change.h). A staged image is
  // what every Read returns from then on, so the readers of tables, maps and
  // indexes see the change's own edits.
  //
  // A writable image of `page`: a copy of its current image, or zeros for a
  // page past the end of the file (which must lie below page_count()).
  PageBuffer& Stage(uint32_t page);
  // Zero-fills the staged image of `page`, staging it first.
  PageBuffer& StageZeroed(uint32_t page);
  bool IsStaged(uint32_t page) const { return staged_.count(page) != 0; }
  const PageBuffer& StagedImage(uint32_t page) const { return *staged_.at(page).image; }
  // The file's image of `page` when it was staged, kept so that the change
  // need not read it again to journal it; empty for a page staged past the
  // end of the file, and once a spill has written the page. Valid while the
  // page stays staged.
  std::span<const uint8_t> FileImage(uint32_t page) const {
    const PageRef& image = staged_.at(page).file_image;
    return image ? std::span<const uint8_t>(*image) : std::span<const uint8_t>();
  }
  size_t staged_count() const { return staged_.size(); }
  // Adds a page at the end; returns its number. Its image is staged zeros.
  uint32_t StageNewPage();
  // For a change that returns to a savepoint: `page` is no longer staged, so
  // Read takes it from the file again (valid only while nothing was spilled).
  void Unstage(uint32_t page) { staged_.erase(page); }
  // Forgets the pages StageNewPage added at and after `page_count`; their
  // staged images must be unstaged too.
  void DropNewPagesFrom(uint32_t page_count) { page_count_ = page_count; }
  // For a change that spills: the file holds every staged image now, and the
  // pages up to page_count(). Drops the images from memory, so that Read
  // takes them from the file, but for the `keep_recent` pages staged most
  // recently (their writable images stay valid) and those a caller still
  // holds through a PageRef. The kept pages stay staged, without their
  // FileImage.
  void ReleaseStaged(size_t keep_recent);
  // Ends staging: after a commit the file holds the staged images; after an
  // abandoned change it holds what it held before.
  void EndStaging(bool committed);

 private:
  void ForgetCached(uint32_t page);

  std::unique_ptr<os::File> file_;
  uint32_t page_size_;
  uint32_t database_key_;
  uint32_t page_count_;
  size_t cache_pages_;
  uint64_t pages_read_ = 0;
  // Pages Read may take from the file, and pages in the file as of the last
  // commit: they differ while a change that spilled is open.
  uint32_t file_page_count_;
  uint32_t committed_page_count_;
  struct Staged {
    std::shared_ptr<PageBuffer> image;
    uint64_t last_staged;  // of stage_clock_
    PageRef file_image;    // shared with the cache while it keeps the page
  };
  std::unordered_map<uint32_t, Staged> staged_;
  uint64_t stage_clock_ = 0;
  // The change in progress has written pages to the file, so cached images
  // of any page may be out of date once it is abandoned.
  bool released_ = false;
  // Least recently used at the back.
  std::list<std::pair<uint32_t, PageRef>> lru_;
  std::unordered_map<uint32_t, std::list<std::pair<uint32_t, PageRef>>::iterator> index_;
};

}  // namespace jet
