// One Jet 4 index page searched and edited where it lies: the entry bitmap
// tells where each entry ends and keys are compared in the page bytes, so
// finding a position copies no entry, and most single-entry changes are made
// by moving bytes. The page is checked as DecodeIndexPage checks it, with the
// same errors, so a search fails on exactly the pages a decode fails on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "jet/base/value.h"
#include "jet/index/index_pages.h"
#include "jet/page/table_def.h"
#include "jet/storage/pager.h"

namespace jet {

class IndexPageView {
 public:
  // `owner` is the TDEF page the index page must name (0: any).
  IndexPageView(PageRef image, uint32_t number, uint32_t owner);

  bool leaf() const { return leaf_; }
  uint32_t next() const { return next_; }
  uint32_t tail() const { return tail_; }
  size_t size() const { return ends_.size(); }

  // Sign of entry i against (key, row) in entry order.
  int Compare(size_t i, std::span<const uint8_t> key, RowPointer row) const;

  // The first entry not less than (key, row), or size().
  size_t FirstNotLess(std::span<const uint8_t> key, RowPointer row) const;

  bool KeyEquals(size_t i, std::span<const uint8_t> key) const { return CompareKey(i, key) == 0; }

  RowPointer Row(size_t i) const;
  uint32_t Child(size_t i) const;

  // True when entry i has the key, row and (on a node) child of `entry`.
  bool Is(size_t i, const IndexEntry& entry) const;

  IndexEntry Entry(size_t i) const;

  // The page with entries [pos, pos + removed) replaced by `entry`, made by
  // moving bytes, when that is what storing the decoded page would write for
  // the same change: the page is as BuildIndexPage makes it, the entry goes
  // after the first, stays in strict order, keeps the shared prefix as it is
  // and fits. Empty otherwise; the caller then decodes and stores the page.
  std::optional<PageBuffer> Spliced(size_t pos, size_t removed, const IndexEntry& entry,
                                    bool root) const;

  IndexPageContent Decode() const;

 private:
  size_t Start(size_t i) const { return i == 0 ? 0 : ends_[i - 1]; }
  size_t Prefix(size_t i) const { return i == 0 ? 0 : prefix_; }
  size_t KeyLength(size_t i) const { return Prefix(i) + ends_[i] - Start(i) - pointer_bytes_; }

  // Byte k of entry i in full: the shared prefix (kept in the first entry)
  // and then the entry's own stored bytes.
  uint8_t Whole(size_t i, size_t k) const {
    size_t prefix = Prefix(i);
    return k < prefix ? stored_[k] : stored_[Start(i) + k - prefix];
  }

  int CompareKey(size_t i, std::span<const uint8_t> key) const;
  bool Canonical() const;
  Bytes KeyOf(size_t i) const;
  Bytes LastKey() const { return size() == 0 ? Bytes{} : KeyOf(size() - 1); }
  size_t SharedWithFirst(std::span<const uint8_t> key) const;

  PageRef image_;
  uint32_t number_;
  bool leaf_ = true;
  uint32_t next_ = 0;
  uint32_t tail_ = 0;
  uint16_t prefix_ = 0;
  size_t pointer_bytes_ = 0;
  const uint8_t* stored_ = nullptr;
  std::vector<uint16_t> ends_;
};

}  // namespace jet
