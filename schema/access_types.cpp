/*
 * Looks up a type by name; results point into a constant table.
 */
#include "schema/access_types.h"

namespace schema {

const AccessType* FindAccessType(std::u16string_view name) {
  for (const AccessType& row : kAccessTypes) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

}  // namespace schema
