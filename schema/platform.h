// The database platform the upgrade talks to: a catalog for the schema, a
// connection for SQL text, a result set for one query, shaped after the
// catalog / connection object libraries that Access databases are reached
// through. The upgrade logic is written against this interface only, so it
// runs the same over the engine-backed platform and over the in-memory fake
// of the tests.
//
// Rules every implementation keeps:
// - Every failure is a DatabaseError (schema/error.h); nothing else is
//   thrown for a database reason.
// - Objects are owned by whoever asked for them (std::unique_ptr).
//   Destroying an object releases it: a catalog's access to the file ends when
//   the catalog is destroyed (a catalog is never closed), a connection that is
//   destroyed while open ends its access as if closed. Destruction never fails.
// - Objects reached through a catalog (tables, columns, properties) may be
//   used only while that catalog lives.
// - Strings are UTF-16 and reach the file unchanged: no trimming, brackets or
//   quoting are added by the platform.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace schema {

// A column's data type, by the values of the platform's data-type enumeration
// (the names in the comments are the platform's own). Only these are made by
// the upgrade; a column read from a file may carry any other value.
enum class DataType : int32_t {
  kSmallInt = 2,          // adSmallInt: 16-bit integer
  kInteger = 3,           // adInteger: 32-bit integer, also the counter type
  kSingle = 4,            // adSingle
  kDouble = 5,            // adDouble
  kCurrency = 6,          // adCurrency
  kDate = 7,              // adDate
  kBoolean = 11,          // adBoolean: Yes/No
  kUnsignedTinyInt = 17,  // adUnsignedTinyInt: byte
  kWChar = 130,           // adWChar: the type a text column is made with
  kVarWChar = 202,        // adVarWChar: the default of a new column
  kLongVarWChar = 203,    // adLongVarWChar: memo
};

// Cursor and lock types of a result set; only the values the upgrade uses.
enum class CursorType : int32_t { kKeyset = 1 };
enum class LockType : int32_t { kOptimistic = 3 };

class Catalog;

// One provider property of a column, such as "Nullable".
class Property {
 public:
  virtual ~Property() = default;
  virtual bool Value() const = 0;
  virtual void SetValue(bool value) = 0;
};

// A column: either a new one, filled in and then appended to a table, or one
// reached through a table of a catalog.
class Column {
 public:
  virtual ~Column() = default;
  virtual std::u16string Name() const = 0;
  virtual void SetName(const std::u16string& name) = 0;
  virtual DataType Type() const = 0;
  virtual void SetType(DataType type) = 0;
  virtual int32_t DefinedSize() const = 0;
  virtual void SetDefinedSize(int32_t size) = 0;
  // A new column offers its provider properties only once it knows its catalog.
  virtual void SetParentCatalog(Catalog& catalog) = 0;
  // Fails if the column has no property of that name.
  virtual std::unique_ptr<Property> PropertyByName(const std::u16string& name) = 0;
};

// A table: either a new one with only its name set, to be appended to a
// catalog, or one reached through a catalog.
class Table {
 public:
  virtual ~Table() = default;
  virtual std::u16string Name() const = 0;
  virtual void SetName(const std::u16string& name) = 0;
  // Every column once, in the table's order.
  virtual std::vector<std::unique_ptr<Column>> Columns() = 0;
  // Fails if the table has no column of that name.
  virtual std::unique_ptr<Column> ColumnByName(const std::u16string& name) = 0;
  // Adds the new column to the file at once, with the type and size set on
  // it. Fails if the table already has a column of that name.
  virtual void AppendColumn(Column& column) = 0;
};

// The schema of one database file. A new catalog is unbound; setting its
// active connection binds it to the file until the catalog is destroyed.
class Catalog {
 public:
  virtual ~Catalog() = default;
  // Fails if the file cannot be opened: missing, not a database, in use,
  // damaged, or a wrong or missing database password. Never creates a file.
  virtual void SetActiveConnection(const std::u16string& connection_string) = 0;
  // Fails if unbound or if the file has no table of that name.
  virtual std::unique_ptr<Table> TableByName(const std::u16string& name) = 0;
  // Creates the new table in the file at once, with no columns, keys or
  // indexes. Fails if unbound or if a table of that name exists.
  virtual void AppendTable(Table& table) = 0;
};

// An SQL connection to one database file.
class Connection {
 public:
  virtual ~Connection() = default;
  // Opens with the connection string alone (no user name or password
  // arguments). Fails as Catalog::SetActiveConnection does.
  virtual void Open(const std::u16string& connection_string) = 0;
  // Runs one statement. Fails if not open or if the statement is refused.
  virtual void Execute(const std::u16string& statement) = 0;
  // Fails if not open.
  virtual void Close() = 0;
};

// The result of one query.
class Recordset {
 public:
  virtual ~Recordset() = default;
  // Fails if the connection is not open or the query is refused.
  virtual void Open(const std::u16string& query, Connection& connection, CursorType cursor,
                    LockType lock) = 0;
  // The number of rows. Fails if not open.
  virtual int32_t RecordCount() = 0;
  // Fails if not open.
  virtual void Close() = 0;
};

// What a database file holds, read through one access: so that a database
// with a password is seen as well. Throw DatabaseError when the file cannot
// be read.
class DatabaseView {
 public:
  virtual ~DatabaseView() = default;
  virtual bool HasTable(const std::u16string& table) = 0;
  // The column's type and defined size; nothing when the table or the
  // column is not there.
  struct ColumnShape {
    DataType type;
    int32_t defined_size;
  };
  virtual std::optional<ColumnShape> FindColumn(const std::u16string& table,
                                                const std::u16string& column) = 0;
};

// A run's hold on one database file, from the operator's confirmation to the
// run's last message: while it lasts no other program can change the file,
// and every catalog and connection of this provider that names the file uses
// the one access the hold made, instead of opening the file again. The steps
// still make and release their own catalogs and connections; the hold sits
// beneath them. Destroying the hold lets go of the file; a batch still open
// is abandoned.
class DatabaseHold : public DatabaseView {
 public:
  // From here to CommitBatch, the changes made through the held file are one
  // change on disk: a crash or a power cut before CommitBatch loses them all
  // and nothing else. Each change still fails alone: a failing one leaves
  // the batch as it was before it. Throws DatabaseError.
  virtual void BeginBatch() = 0;
  // Makes the batch's changes durable together, or throws DatabaseError and
  // leaves the file as before the batch. The batch is over either way.
  virtual void CommitBatch() = 0;
  // Drops the open batch, if any: the file stays as before it. Never throws.
  virtual void AbandonBatch() = 0;
  // Checks every structure of the file, every row and every index, as the
  // engine's verify does; throws DatabaseError(kDamaged) naming what is
  // wrong. Run before the first change of a run: a change made to a
  // damaged file would spread the damage.
  virtual void CheckWholeFile() = 0;
};

// Makes the platform's objects. Creation itself may fail (DatabaseError).
class Provider {
 public:
  virtual ~Provider() = default;
  // Opens the file of the connection string for changes and keeps it from
  // every other program. Throws DatabaseError with the refusal (error.h):
  // kInUse when another program, or another run, has it; kReadOnly when the
  // file or its folder cannot be written; kUnsupportedFormat for a format
  // that is not changed; kFileNotFound, kNotDatabase, kWrongPassword as an
  // open. One hold at a time per provider.
  virtual std::unique_ptr<DatabaseHold> HoldDatabase(const std::u16string& connection_string) = 0;
  // Opens the file of the connection string for reading only, to tell what
  // it holds; nothing is written. While the view is open it holds the
  // engine's readers' lock, so no change of this engine starts meanwhile
  // (docs/locking.md). Throws DatabaseError with the refusal, as an open.
  virtual std::unique_ptr<DatabaseView> ViewDatabase(const std::u16string& connection_string) = 0;
  virtual std::unique_ptr<Catalog> NewCatalog() = 0;
  virtual std::unique_ptr<Table> NewTable() = 0;
  virtual std::unique_ptr<Column> NewColumn() = 0;
  virtual std::unique_ptr<Connection> NewConnection() = 0;
  virtual std::unique_ptr<Recordset> NewRecordset() = 0;
};

}  // namespace schema
