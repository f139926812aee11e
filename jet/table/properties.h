// The property blob (MSysObjects.LvProp) of a table: the properties of the
// table itself and of each of its columns, such as Required and
// AllowZeroLength.
//
//   "MR2\0" (Jet 4) | "KKD\0" (Jet 3)
//   blocks: [u32 length incl. these 6 bytes][u16 type][body]
//     0x0080  name pool: [u16 byte length][name] ...
//     0x0000  the object's own properties      } [u32 len][u16 len][name]
//     0x0001  the properties of one column     } then entries:
//   entry:  [u16 length][u8 ddl flag][u8 type][u16 name index][u16 data length][data]
//
// Blocks of other types are kept as they are.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "jet/base/value.h"

namespace jet {

struct Property {
  uint16_t name_index = 0;  // into the name pool
  uint8_t ddl = 0;          // 1: engine-level property (Required, AllowZeroLength, ...)
  uint8_t type = 0;         // column type code of the value
  Bytes data;
};

struct PropertyBlock {
  uint16_t type = 0;
  std::u16string object_name;  // empty for the object's own block
  std::vector<Property> properties;
  Bytes raw;  // body of a block of unknown type, kept as is
};

struct PropertyBlob {
  bool jet3 = false;
  std::vector<std::u16string> names;  // the name pool, in stored order
  std::vector<PropertyBlock> blocks;  // every block but the name pool, in stored order

  // Throws Error(kDamaged) when the blob is malformed.
  static PropertyBlob Parse(std::span<const uint8_t> bytes);
  // An empty Jet 4 blob with an empty block for the object itself.
  static PropertyBlob NewJet4();
  Bytes Serialize() const;

  // The value of a property of a column (object_name) or of the object itself
  // (empty name); names compare case-insensitively, as Jet matches them.
  const Property* Find(std::u16string_view object_name, std::u16string_view property) const;
  std::u16string NameOf(const Property& p) const;

  // Sets (adds or replaces) a property; adds the column's block and the name
  // to the pool when needed.
  void Set(std::u16string_view object_name, std::u16string_view property, uint8_t ddl, uint8_t type,
           Bytes data);
  void SetBool(std::u16string_view object_name, std::u16string_view property, bool value);
};

}  // namespace jet
