// A set of page numbers, one bit a page. Page numbers are dense, below the
// file's page count (524,288 pages in the 2 GB a Jet 4 file may reach, a
// bitmap of 64 KB), so for the hundred thousand pages one change of a large
// file touches a bitmap answers with a load and a mask, where a hash set
// allocates a node a page and rehashes as it grows.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace jet {

class PageSet {
 public:
  bool contains(uint32_t page) const {
    const size_t word = page / 64;
    return word < words_.size() && ((words_[word] >> (page % 64)) & 1) != 0;
  }

  // True when `page` was not in the set yet.
  bool insert(uint32_t page) {
    const size_t word = page / 64;
    if (word >= words_.size()) words_.resize(word + 1, 0);
    const uint64_t bit = uint64_t{1} << (page % 64);
    if ((words_[word] & bit) != 0) return false;
    words_[word] |= bit;
    ++size_;
    return true;
  }

  void erase(uint32_t page) {
    const size_t word = page / 64;
    if (word >= words_.size()) return;
    const uint64_t bit = uint64_t{1} << (page % 64);
    if ((words_[word] & bit) == 0) return;
    words_[word] &= ~bit;
    --size_;
  }

  size_t size() const { return size_; }

  // Keeps the memory, so that a set cleared often does not allocate again.
  void clear() {
    if (size_ != 0) std::fill(words_.begin(), words_.end(), 0);
    size_ = 0;
  }

  // Calls `visit` for every page in the set, in ascending order.
  template <typename Visit>
  void ForEach(Visit visit) const {
    for (size_t word = 0; word < words_.size(); ++word) {
      for (uint64_t bits = words_[word]; bits != 0; bits &= bits - 1)
        visit(static_cast<uint32_t>(word * 64 + static_cast<size_t>(std::countr_zero(bits))));
    }
  }

 private:
  std::vector<uint64_t> words_;
  size_t size_ = 0;
};

}  // namespace jet
