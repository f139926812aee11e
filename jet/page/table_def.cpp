/*
 * Looks columns up by linear scan; the returned pointer refers into `columns` and is valid only
 * until that vector changes.
 */
#include "jet/page/table_def.h"

#include "jet/base/text.h"

namespace jet {

const Column* TableDef::FindColumn(std::u16string_view name) const {
  for (const Column& col : columns)
    if (NamesEqual(col.name, name)) return &col;
  return nullptr;
}

const Column* TableDef::FindColumnByNumber(uint16_t number) const {
  for (const Column& col : columns)
    if (col.number == number) return &col;
  return nullptr;
}

}  // namespace jet
