// Jet's limit on the size of a database file: 2 GB. Access does not open a
// larger file, so no change may grow one past it, and a file already past it
// is reported by the whole-file check.
#pragma once

#include <cstdint>
#include <string>

namespace jet {

inline constexpr uint64_t kMaxDatabaseBytes = uint64_t{1} << 31;  // 2,147,483,648

// What to tell of `path` at `size` bytes, past the limit: as the file is
// (`already`), or as a change would make it.
std::string TooLargeMessage(const std::string& path, uint64_t size, bool already);

}  // namespace jet
