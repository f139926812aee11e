// A Jet 3 or Jet 4 database opened for reading: its header, its catalog and
// the definitions and rows of its tables.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "jet/header.h"
#include "jet/pager.h"
#include "jet/table_def.h"
#include "jet/value.h"

namespace jet {

struct OpenOptions {
  // No value: no password given at all (a database with a password then
  // refuses to open). A value, also an empty one: the password to check.
  std::optional<std::u16string> password;
};

// One table of MSysObjects.
struct CatalogEntry {
  std::u16string name;
  uint32_t id = 0;          // the TDEF page for local tables
  uint32_t parent_id = 0;
  int16_t type = 0;         // 1 = local table
  uint32_t flags = 0;
  bool is_system = false;   // MSys*, or flagged as a system object
};

// One live row as stored: its header slot and its values in column display order.
struct Row {
  RowPointer location;
  std::vector<Value> values;
};

class Database {
 public:
  // Throws Error with kFileNotFound, kNotJetDatabase, kUnsupportedVersion,
  // kWrongPassword or kDamaged. Never creates or changes a file.
  static std::unique_ptr<Database> Open(const std::string& path, const OpenOptions& options = {});

  const Header& header() const { return header_; }
  Pager& pager() { return *pager_; }

  // Local tables (type 1) of the catalog, in catalog order.
  const std::vector<CatalogEntry>& Tables() const { return tables_; }
  // By name, as Jet compares names (ASCII letters case-insensitive); nullptr if absent.
  const CatalogEntry* FindTable(std::u16string_view name) const;

  TableDef ReadTableDef(uint32_t tdef_page);

  // Calls `visit` for every live row of the table in page order; a moved row
  // is reported once, at its header slot. Stop early by returning false.
  void ScanRows(const TableDef& table, const std::function<bool(const Row&)>& visit);

  // Reads a long value (MEMO / OLE) referenced by a 12-byte header.
  Bytes ReadLongValue(std::span<const uint8_t> header12);

 private:
  Database() = default;
  Header header_;
  std::unique_ptr<Pager> pager_;
  std::vector<CatalogEntry> tables_;
};

}  // namespace jet
