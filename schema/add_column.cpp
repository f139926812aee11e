#include "schema/add_column.h"

#include <memory>

#include "schema/access_types.h"
#include "schema/error_modes.h"

namespace schema {
namespace {

constexpr char16_t kAllowZeroLength[] = u"Jet OLEDB:Allow Zero Length";

// Builds the column object and appends it. Each statement is one action.
std::unique_ptr<Column> MakeAndAppend(AccessContext& access,
                                      const std::unique_ptr<Catalog>& catalog,
                                      const AccessType& row, const std::u16string& table,
                                      const std::u16string& column, int16_t size) {
  std::unique_ptr<Column> made;
  ContinueOnError([&] { made = access.provider().NewColumn(); });
  ContinueOnError([&] { Existing(made).SetName(column); });
  ContinueOnError([&] { Existing(made).SetType(row.type); });
  if (row.size == SizeRule::kFromCaller) {
    ContinueOnError([&] { Existing(made).SetDefinedSize(int32_t{size}); });
  } else if (row.size == SizeRule::kMemo128) {
    ContinueOnError([&] { Existing(made).SetDefinedSize(kMemoDefinedSize); });
  }
  if (!row.property.empty()) {
    ContinueOnError([&] { Existing(made).SetParentCatalog(Existing(catalog)); });
    ContinueOnError(
        [&] { Existing(made).PropertyByName(std::u16string(row.property))->SetValue(true); });
  }
  ContinueOnError([&] { Existing(catalog).TableByName(table)->AppendColumn(Existing(made)); });
  return made;
}

// Zero-length strings can only be allowed on a column the table holds, so
// this runs after the append, on the column found again by name. It runs
// even when the append failed: a column of that name that was already there
// gets the setting too.
void AllowZeroLength(const std::unique_ptr<Catalog>& catalog, std::unique_ptr<Column>& column,
                     const std::u16string& table) {
  bool is_text = false;
  ContinueOnError([&] {
    const DataType type = Existing(column).Type();
    is_text = type == DataType::kWChar || type == DataType::kLongVarWChar;
  });
  if (!is_text) return;
  ContinueOnError([&] {
    std::unique_ptr<Table> holder = Existing(catalog).TableByName(table);
    const std::u16string name = Existing(column).Name();
    column = holder->ColumnByName(name);
  });
  ContinueOnError([&] { Existing(column).PropertyByName(kAllowZeroLength)->SetValue(true); });
}

}  // namespace

void AddColumn(AccessContext& access, const std::u16string& database_file,
               const std::u16string& table, const std::u16string& column,
               const std::u16string& access_type_name, int16_t size) {
  std::unique_ptr<Catalog> catalog;
  std::unique_ptr<Column> made;
  ContinueOnError([&] { catalog = access.provider().NewCatalog(); });
  const std::u16string connection_string = access.PasswordForm(database_file);
  ContinueOnError([&] { BindCatalog(access, Existing(catalog), connection_string); });
  if (const AccessType* row = FindAccessType(access_type_name)) {
    made = MakeAndAppend(access, catalog, *row, table, column, size);
  }
  AllowZeroLength(catalog, made, table);
  catalog.reset();
  made.reset();
}

}  // namespace schema
