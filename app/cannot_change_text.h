// The text of the box that ends a run that could not change the database.
#pragma once

#include <string>
#include <string_view>

#include "schema/error.h"

namespace app {

// The message table's text for `refusal`; for a database not found, the
// folder the run looked in (`folder`, the current folder) is named on a line
// of its own between what happened and what to do, since a program started
// from a menu or a shortcut runs in a folder the operator did not choose.
// Lines are joined by CR LF.
std::u16string CannotChangeText(schema::AccessRefusal refusal, std::u16string_view folder);

// The current folder as the operator reads it; empty when the system
// cannot tell it.
std::u16string CurrentFolder();

}  // namespace app
