// Column type names of Jet's DDL and the types they make.
//
//   name(s)                                         type       size
//   TEXT VARCHAR CHAR CHARACTER STRING ALPHANUMERIC
//     NCHAR NVARCHAR                                Text       (n) 1..255; none: 255
//   MEMO LONGTEXT LONGCHAR NOTE NTEXT               Memo       -
//   LONG INT INTEGER INTEGER4                       Long       -
//   COUNTER AUTOINCREMENT                           Long, AutoNumber
//   SHORT SMALLINT INTEGER2                         Integer    -
//   BYTE TINYINT INTEGER1                           Byte       -
//   SINGLE REAL FLOAT4 IEEESINGLE                   Single     -
//   DOUBLE FLOAT FLOAT8 IEEEDOUBLE NUMBER           Double     -
//   DATETIME DATE TIME TIMESTAMP                    Date/Time  -
//   CURRENCY MONEY                                  Currency   -
//   YESNO BIT LOGICAL LOGICAL1 BOOLEAN              Yes/No     -
//   BINARY VARBINARY                                Binary     (n) 1..255; none: 255
//   LONGBINARY OLEOBJECT GENERAL IMAGE              OLE Object -
//   GUID UNIQUEIDENTIFIER                           GUID       -
//   DECIMAL NUMERIC DEC                             Decimal    (p) or (p, s): p 1..28
//                                                              (18), s 0..p (0)
//
// Names compare without regard to ASCII case ("Text(255)" is TEXT(255)).
// Names of two words (DOUBLE PRECISION, CHARACTER VARYING) are not accepted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "jet/base/value.h"

namespace jet::sql {

enum class TypeSize : uint8_t {
  kNone,       // takes no (n)
  kText,       // optional (n), characters
  kBinary,     // optional (n), bytes
  kPrecision,  // optional (p) or (p, s)
};

struct TypeName {
  const char16_t* name;
  ColumnType type;
  TypeSize size;
  bool auto_increment;
};

// nullopt when Jet's DDL has no type of that name.
std::optional<TypeName> FindTypeName(std::u16string_view name);

}  // namespace jet::sql
