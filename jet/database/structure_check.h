// What every change relies on, checked before a file is written: each page
// the catalog and the table definitions name (definition pages and their
// continuations, usage-map rows and the pages they list, index roots, the
// long-value columns' maps and pages) lies inside the file and is not marked
// free in the global usage map, and each page a definition names directly
// has the type its use requires. A file that
// fails would be made worse by a change: a page the catalog names past the
// end is where the next new page goes, a used page marked free is handed out
// again. Cost: one read of each definition, map and index root page; the
// pages a map lists are not read (reading rows checks their type and owner).
// A file past Jet's 2 GB limit (size_limit.h) is a problem too.
#pragma once

#include <string>
#include <vector>

#include "jet/database/database.h"

namespace jet {

// Problems found, each naming its page; empty for a sound file.
std::vector<std::string> CheckStructure(Database& db);

// Throws Error(kTooLarge) for a file past Jet's limit, else Error(kDamaged)
// with the first problem CheckStructure finds; a read that fails throws its
// own error (kIo), which CheckStructure keeps as a problem.
void RequireSoundStructure(Database& db);

}  // namespace jet
