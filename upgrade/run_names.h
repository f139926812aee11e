// The database file every access of a run opens: a bare name, resolved
// against the process's current folder, which the program never changes. The
// six table names of a run ("Main", "OrderMain", "OrderSub1", "OrderSub2",
// "ItemData", "Master") are fixed too and written into the probe and step
// tables as they are.
#pragma once

#include <string_view>

namespace upgrade {

inline constexpr std::u16string_view kDatabaseFileName = u"TAVIServer.mdb";

}  // namespace upgrade
