// One all-or-nothing change to a database file: the pages it edits and
// allocates are staged in memory, read back through Read with the edits, and
// reach the file only at Commit, through the rollback journal.
//
// Commit writes the pages this change allocated first, then the global usage
// map (page 1), then every other page in the order of its first edit. A
// program that ignores the journal and reads the file mid-commit thus finds
// new pages that nothing reaches yet, never a reachable page that the global
// map still calls free; callers edit the pages that make new ones reachable
// (usage maps, definitions, catalog rows) after the pages themselves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "jet/journal.h"
#include "jet/page_space.h"
#include "jet/pager.h"

namespace jet {

class Change final : public PageSpace {
 public:
  // Starts a change of the database behind `pager`, whose file must be open
  // read-write. Takes the writer's lock: Error(kInUse) when another program
  // uses the database.
  Change(Pager& pager, const std::string& path);
  ~Change() override;  // abandons the change unless committed
  Change(const Change&) = delete;
  Change& operator=(const Change&) = delete;

  uint32_t page_size() const override { return pager_.page_size(); }
  PageRef Read(uint32_t page) override { return pager_.Read(page); }
  PageBuffer& Edit(uint32_t page) override;
  uint32_t Allocate() override;
  void Free(uint32_t page) override;

  // Pages in the file once the change is committed.
  uint32_t page_count() const { return pager_.page_count(); }
  bool empty() const { return edit_order_.empty(); }

  // Makes the change durable, or throws and leaves the file as it was.
  void Commit();

  // A new page at the end of the file, outside the global map's bookkeeping:
  // for the global map's own bitmap pages. Everything else takes Allocate.
  uint32_t AppendPage();

 private:
  Pager& pager_;
  std::unique_ptr<WriteTransaction> transaction_;
  std::vector<uint32_t> edit_order_;
  std::unordered_set<uint32_t> allocated_;
  bool done_ = false;
};

}  // namespace jet
