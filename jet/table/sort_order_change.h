// Changing the sort order a Jet 4 database collates its text in, as a copy
// compacted under another "new database sort order" has it: the database's
// own order in the header, the order of every text and memo column of every
// table (system tables too, whose catalog indexes are text), and every index
// over a text column rebuilt with the keys of the new order.
//
// The whole change is one change. Every key is built first, from the rows as
// stored, and a key the encoder cannot build under the new order (a
// character no real key shows there) stops it before any page is edited,
// naming the table, the index and the character.
#pragma once

#include "jet/database/database.h"
#include "jet/page/table_def.h"

namespace jet {

// Throws Error(kUnsupported) naming the key that cannot be built,
// Error(kReadOnly) for a Jet 3 file, and as BeginChange. A database already
// in `order` with every column in it is left as it is.
void ChangeSortOrder(Database& db, SortOrder order);

}  // namespace jet
