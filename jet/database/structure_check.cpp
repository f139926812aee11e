/*
 * Gathers, as readable messages, the places where the catalog, table definitions and usage maps
 * contradict the file's length, its page types or its global usage map. FindProblems builds one
 * StructureCheck, passes it the catalog's tables in turn and then collects its messages. Within
 * the check, Table sends single pages to Page and usage maps to Map, and both compare against the
 * set of free pages loaded by the constructor, so that load has to come first. CheckStructure and
 * RequireSoundStructure share this path and differ in whether a failing read becomes a message or
 * is thrown.
 */
#include "jet/database/structure_check.h"

#include <algorithm>
#include <string>
#include <unordered_set>

#include "jet/base/error.h"
#include "jet/database/database_internal.h"
#include "jet/page/format.h"
#include "jet/page/usage_map.h"
#include "jet/storage/size_limit.h"

namespace jet {
namespace {

constexpr RowPointer kGlobalMap{1, 0};

// Serves one run over one database: Table is called per catalog entry, then TakeProblems once,
// since it moves the list out. It holds references to the database and its pager, so both must
// outlive it.
class StructureCheck {
 public:
  // With `damage_only`, an error that is not damage (a read that fails)
  // is thrown rather than kept as a problem.
  StructureCheck(Database& db, bool damage_only)
      : db_(db), pager_(PagerOf(db)), damage_only_(damage_only) {
    // The global map lists pages that are free, whereas a page listed in an owner's map is in use.
    // An error here leaves the constructor, so no table is checked and FindProblems handles it.
    const UsageMap global = ReadUsageMap(pager_, kGlobalMap, db.header().version);
    free_.insert(global.pages.begin(), global.pages.end());
  }

  void Table(const CatalogEntry& entry) {
    const std::string owner = "the table at page " + std::to_string(entry.id);
    // A definition page that fails this test is not parsed. The table is given up after that one
    // message, and the caller goes on with the next.
    if (!Page(entry.id, {page_type::kTableDef}, "definition of " + owner)) return;
    TableDef table;
    try {
      table = db_.ReadTableDef(entry.id);
    } catch (const Error& e) {
      Keep(e, "");
      return;
    }
    for (uint32_t page : table.tdef_pages)
      Page(page, {page_type::kTableDef}, "definition of " + owner);
    Map(table.owned_map, "the page map of " + owner, true);
    // Passing false makes Map stop after the map's own row and bitmap pages, so the pages listed
    // as having room are not compared with the free set.
    Map(table.free_map, "the free-space map of " + owner, false);
    for (const Column& column : table.columns) {
      const std::string of =
          "long values of column " + std::to_string(column.number) + " of " + owner;
      Map(column.lv_owned_map, "the page map of the " + of, true);
      Map(column.lv_free_map, "the free-space map of the " + of, false);
    }
    for (const RealIndex& index : table.real_indexes) {
      const std::string of = "index " + std::to_string(index.number) + " of " + owner;
      Page(index.root_page, {page_type::kIndexNode, page_type::kIndexLeaf}, "root of " + of);
      Map(index.usage_map, "the page map of " + of, false);
    }
  }

  std::vector<std::string> TakeProblems() { return std::move(problems_); }

  void Keep(const Error& e, const std::string& prefix) {
    // A bare throw passes on the exception being handled, with its type intact, so Keep may be
    // called only from inside a catch block. Outside one it would end the program.
    if (damage_only_ && e.kind() != ErrorKind::kDamaged) throw;
    problems_.push_back(prefix + e.what());
  }

 private:
  // True when `page` is inside the file, used, and of one of `types`.
  bool Page(uint32_t page, std::initializer_list<uint8_t> types, const std::string& use) {
    // Page numbers start at 0, so in a 10-page file page 9 passes and page 10 is reported. This
    // test comes before the read below, which needs a page that exists.
    if (page >= pager_.page_count()) {
      problems_.push_back("page " + std::to_string(page) + " (" + use +
                          ") lies past the end of the " + std::to_string(pager_.page_count()) +
                          "-page file");
      return false;
    }
    if (free_.count(page)) {
      problems_.push_back("page " + std::to_string(page) + " (" + use +
                          ") is marked free in the global usage map");
      return false;
    }
    // The bounds and free tests above run for each use of a page, but the pager is asked for it
    // only at its first use.
    if (!checked_.insert(page).second) return true;
    // The first byte of a page holds its type.
    const uint8_t type = (*pager_.Read(page))[0];
    if (std::find(types.begin(), types.end(), type) == types.end()) {
      problems_.push_back("page " + std::to_string(page) + " (" + use + ") has page type " +
                          std::to_string(type));
      return false;
    }
    return true;
  }

  // The map's row page and its bitmap pages; for an owner's map, the pages
  // it lists lie inside the file and are not free. Those are not read: on a
  // large table they are most of the file, and reading rows checks their
  // type and owner anyway.
  void Map(RowPointer at, const std::string& use, bool lists_owned_pages) {
    if (at.IsNull()) return;
    if (!Page(at.page, {page_type::kData}, use)) return;
    UsageMap map;
    try {
      map = ReadUsageMap(pager_, at, db_.header().version);
    } catch (const Error& e) {
      Keep(e, use + ": ");
      return;
    }
    // A zero entry stands for no bitmap page. Without the test, page 0, the header, would be
    // checked as a bitmap.
    for (uint32_t page : map.bitmap_pages)
      if (page != 0) Page(page, {page_type::kUsageBitmap}, "bitmap of " + use);
    if (!lists_owned_pages) return;
    // The map reports a single page past the end, so this adds at most one message per map, while
    // the loop below adds one for each listed page that is free.
    if (map.past_end_page != 0)
      problems_.push_back("page " + std::to_string(map.past_end_page) + " (listed by " + use +
                          ") lies past the end of the file");
    for (uint32_t page : map.pages)
      if (free_.count(page))
        problems_.push_back("page " + std::to_string(page) + " (listed by " + use +
                            ") is marked free in the global usage map");
  }

  Database& db_;
  Pager& pager_;
  bool damage_only_;
  // Filled once from the global usage map and not changed afterwards.
  std::unordered_set<uint32_t> free_;
  // Shared by all tables of the run, so a page named by two definitions is still read once.
  std::unordered_set<uint32_t> checked_;
  std::vector<std::string> problems_;
};

std::vector<std::string> FindProblems(Database& db, bool damage_only) {
  std::vector<std::string> problems;
  // An oversized file is noted first and the check still goes on, so its message precedes those
  // about pages.
  if (const uint64_t size = PagerOf(db).file().Size(); size > kMaxDatabaseBytes)
    problems.push_back(TooLargeMessage(db.path(), size, true));
  try {
    StructureCheck check(db, damage_only);
    for (const CatalogEntry& entry : db.Tables()) check.Table(entry);
    for (std::string& problem : check.TakeProblems()) problems.push_back(std::move(problem));
  } catch (const Error& e) {
    // Applies the same rule as Keep to errors that did not pass through it, such as those from the
    // constructor, the catalog or the page read in Page, and passes on what Keep threw again.
    if (damage_only && e.kind() != ErrorKind::kDamaged) throw;
    problems.emplace_back(e.what());
  }
  return problems;
}

}  // namespace

std::vector<std::string> CheckStructure(Database& db) { return FindProblems(db, false); }

void RequireSoundStructure(Database& db) {
  // Tested before FindProblems, which would report the size as one more problem and so turn it
  // into kDamaged.
  if (const uint64_t size = PagerOf(db).file().Size(); size > kMaxDatabaseBytes)
    throw Error(ErrorKind::kTooLarge, TooLargeMessage(db.path(), size, true));
  // A read that fails is the change's own failure, not damage of the file.
  const std::vector<std::string> problems = FindProblems(db, true);
  // The first problem is quoted and the others are counted: three problems give its text followed
  // by "(and 2 more problems)".
  if (!problems.empty())
    throw Error(ErrorKind::kDamaged,
                db.path() + " is damaged and is not changed: " + problems.front() +
                    (problems.size() > 1
                         ? " (and " + std::to_string(problems.size() - 1) + " more problems)"
                         : ""));
}

}  // namespace jet
