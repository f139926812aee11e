// The catalog: MSysObjects, whose definition is always on page 2. Only the
// few columns that name objects are decoded, so that opening a database
// reads the catalog's own pages and no long values.
#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "jet/database/database.h"
#include "jet/page/format.h"

namespace jet {
namespace {

constexpr int16_t kTableObject = 1;
constexpr uint32_t kSystemFlags = 0x80000000u | 0x00000002u;

// NULL, or a value of another type, reads as T's zero or empty value, so a row with NULL Flags
// gets flags 0.
template <typename T>
T Get(const Value& v) {
  const T* p = std::get_if<T>(&v);
  return p ? *p : T{};
}

bool HasSystemName(const std::u16string& name) {
  return name.size() >= 4 && NamesEqual(std::u16string_view(name).substr(0, 4), u"MSys");
}

}  // namespace

// Appends to objects_ and tables_, so a caller that loads again must empty both first, as
// ReloadCatalog does.
void Database::LoadCatalog() {
  TableDef catalog = ReadTableDef(kCatalogTdefPage);
  const std::u16string_view wanted_names[] = {u"Id", u"ParentId", u"Name", u"Type", u"Flags"};
  // position[k] is the column index of wanted_names[k]; the row callback below relies on that
  // order, so the two must change together.
  std::vector<size_t> position;
  std::vector<bool> wanted(catalog.columns.size(), false);
  for (auto name : wanted_names) {
    const Column* col = catalog.FindColumn(name);
    if (!col) ThrowDamaged(kCatalogTdefPage, "the catalog has no column " + ToUtf8(name));
    size_t i = static_cast<size_t>(col - catalog.columns.data());
    position.push_back(i);
    wanted[i] = true;
  }

  ScanRows(
      catalog,
      [&](const Row& row) {
        CatalogEntry e;
        e.id = static_cast<uint32_t>(Get<int32_t>(row.values[position[0]]));
        e.parent_id = static_cast<uint32_t>(Get<int32_t>(row.values[position[1]]));
        e.name = Get<std::u16string>(row.values[position[2]]);
        e.type = Get<int16_t>(row.values[position[3]]);
        // The column is a signed 32-bit value: -2147483648 becomes 0x80000000, which the test
        // against kSystemFlags then catches.
        e.flags = static_cast<uint32_t>(Get<int32_t>(row.values[position[4]]));
        e.is_system = HasSystemName(e.name) || (e.flags & kSystemFlags) != 0;
        e.location = row.location;
        objects_.push_back(std::move(e));
        return true;
      },
      &wanted);

  for (const CatalogEntry& e : objects_)
    if (e.type == kTableObject) tables_.push_back(e);
}

// The result points into tables_, so it must not be kept across ReloadCatalog, which replaces the
// list. Of two names that compare equal, the first in catalog order wins.
const CatalogEntry* Database::FindTable(std::u16string_view name) const {
  for (const CatalogEntry& e : tables_)
    if (NamesEqual(e.name, name)) return &e;
  return nullptr;
}

}  // namespace jet
