#include "jet/storage/size_limit.h"

namespace jet {

std::string TooLargeMessage(const std::string& path, uint64_t size, bool already) {
  const std::string what =
      already ? path + " is too large: it is " + std::to_string(size) + " bytes"
              : "the database " + path + " would be too large: the change would make it " +
                    std::to_string(size) + " bytes";
  return what + ", past the 2,147,483,648 bytes (2 GB) a Jet database may hold" +
         (already ? ". " : "; nothing was changed. ") +
         "Compact it in Access, or remove old data, then run again";
}

}  // namespace jet
