// Opens arbitrary bytes as a database, reads every table's definition and
// rows and checks its indexes as `jet verify` does; it must never crash, hang
// or leak: every failure is a jet::Error.
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz/scratch_file.h"
#include "jet/base/error.h"
#include "jet/database/database.h"
#include "jet/database/index_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = fuzz::ScratchFile("jet_fuzz");
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  } else {
    return 0;
  }
  try {
    auto db = jet::Database::Open(path, {.password = std::u16string()});
    for (const jet::CatalogEntry& entry : db->Tables()) {
      try {
        jet::TableDef table = db->ReadTableDef(entry.id);
        size_t rows = 0;
        db->ScanRows(table, [&](const jet::Row&) { return ++rows < 100000; });
        jet::CheckTableIndexes(*db, table);
      } catch (const jet::Error&) {}
    }
  } catch (const jet::Error&) {}
  return 0;
}
