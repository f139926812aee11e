#include "jet/base/page_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace jet {
namespace {

std::vector<uint32_t> Pages(const PageSet& set) {
  std::vector<uint32_t> pages;
  set.ForEach([&](uint32_t page) { pages.push_back(page); });
  return pages;
}

// The same edits applied to a PageSet and a std::set give the same answers,
// around the ends of the 64-bit words and far past the first ones.
TEST(PageSetTest, AnswersAsAnOrderedSetDoes) {
  const std::vector<uint32_t> pages = {0, 63, 64, 65, 127, 128, 1, 4095, 64, 0, 1u << 20};
  PageSet set;
  std::set<uint32_t> expected;
  for (uint32_t page : pages) {
    EXPECT_EQ(set.insert(page), expected.insert(page).second) << page;
    EXPECT_TRUE(set.contains(page));
  }
  EXPECT_EQ(set.size(), expected.size());
  EXPECT_EQ(Pages(set), std::vector<uint32_t>(expected.begin(), expected.end()));
  for (uint32_t page : {64u, 2u, 0u, 1u << 20, 1u << 21}) {
    set.erase(page);
    expected.erase(page);
  }
  EXPECT_EQ(set.size(), expected.size());
  EXPECT_EQ(Pages(set), std::vector<uint32_t>(expected.begin(), expected.end()));
  for (uint32_t page : {0u, 2u, 64u, 1u << 20, 1u << 21, 1u << 30})
    EXPECT_FALSE(set.contains(page)) << page;
}

TEST(PageSetTest, ClearedSetHoldsNothingAndTakesPagesAgain) {
  PageSet set;
  set.insert(5);
  set.insert(700);
  set.clear();
  EXPECT_EQ(set.size(), 0u);
  EXPECT_FALSE(set.contains(5));
  EXPECT_FALSE(set.contains(700));
  EXPECT_TRUE(Pages(set).empty());
  EXPECT_TRUE(set.insert(700));
  EXPECT_EQ(Pages(set), std::vector<uint32_t>{700});
}

}  // namespace
}  // namespace jet
