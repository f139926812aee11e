// Columns of the engine-backed platform: a new column, whose settings are
// only remembered until it is appended, and a column of a table in the file,
// which is looked up afresh at every use so that it always shows the file.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "jet/table/schema_ops.h"
#include "schema/jet_binding.h"
#include "schema/platform.h"

namespace schema::jet_platform {

// What a new column is given before its append.
struct NewColumnSettings {
  std::u16string name;
  DataType type = DataType::kVarWChar;  // the platform's default for a new column
  int32_t defined_size = 0;
  bool has_parent_catalog = false;
  // Provider properties; no value: never set.
  std::optional<bool> autoincrement;
  std::optional<bool> nullable;
  std::optional<bool> allow_zero_length;
};

class NewColumnObject : public Column {
 public:
  NewColumnObject() : settings_(std::make_shared<NewColumnSettings>()) {}

  std::u16string Name() const override { return settings_->name; }
  void SetName(const std::u16string& name) override { settings_->name = name; }
  DataType Type() const override { return settings_->type; }
  void SetType(DataType type) override { settings_->type = type; }
  int32_t DefinedSize() const override { return settings_->defined_size; }
  void SetDefinedSize(int32_t size) override { settings_->defined_size = size; }
  void SetParentCatalog(Catalog&) override { settings_->has_parent_catalog = true; }
  std::unique_ptr<Property> PropertyByName(const std::u16string& name) override;

  const NewColumnSettings& settings() const { return *settings_; }

 private:
  std::shared_ptr<NewColumnSettings> settings_;  // shared with its property objects
};

// The column the engine adds for `settings`:
//   Text (130 or 202), DefinedSize n: variable-length Text of n characters,
//     255 when n is 0; Memo (203) has no size;
//   Integer (3) with Autoincrement True: a Long AutoNumber, with no Required
//     setting; Autoincrement on any other type is refused;
//   Nullable set: Required written as its opposite;
//   Text and Memo: AllowZeroLength written as remembered, false when never set.
// Throws DatabaseError for a setting the engine cannot make.
jet::NewColumn EngineColumnFor(const NewColumnSettings& settings);

// A column of table `table` in the bound file, by their stored names.
std::unique_ptr<Column> MakeTableColumn(std::shared_ptr<Binding> binding, std::u16string table,
                                        std::u16string column);

}  // namespace schema::jet_platform
