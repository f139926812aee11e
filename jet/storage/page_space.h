// The pages one change works on. A change reads pages as they are now,
// including its own edits, edits private copies of them, and takes pages from
// or gives pages back to the file's free pages. Nothing reaches the file for
// good until the change commits, so every code that builds a change works on
// this interface, and tests can run it over an in-memory fake.
#pragma once

#include <cstdint>

#include "jet/storage/pager.h"

namespace jet {

class PageSpace {
 public:
  virtual ~PageSpace() = default;

  virtual uint32_t page_size() const = 0;

  // The current image of a page, with this change's edits.
  virtual PageRef Read(uint32_t page) = 0;

  // A writable image of the page, staged as part of this change. The
  // reference stays valid until the change ends or the caller has edited
  // kPagesKeptAtSpill (16) other pages since: a change that holds many pages
  // writes them ahead to the file and drops those edited longest ago
  // (change.h), so hold a reference only across a few edits.
  virtual PageBuffer& Edit(uint32_t page) = 0;

  // A page that no table uses: a free page of the file, or a new one at its
  // end. It is zero-filled, staged, and already marked used in the global
  // usage map; the caller sets its type and registers it with its owner's map.
  virtual uint32_t Allocate() = 0;

  // Marks a page free in the global usage map. The caller has removed it from
  // its owner's map.
  virtual void Free(uint32_t page) = 0;
};

// The pages of a change as the global usage map (global_map.h) works on them:
// it also needs pages that lie outside its own bookkeeping.
class GrowingPageSpace : public PageSpace {
 public:
  // A new page at the end of the file, outside the global map's bookkeeping:
  // for the global map's own bitmap pages. Everything else takes Allocate.
  virtual uint32_t AppendPage() = 0;
  // Pages in the file once the change is committed.
  virtual uint32_t page_count() const = 0;
};

}  // namespace jet
