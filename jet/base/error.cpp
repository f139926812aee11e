/*
 * Builds the kDamaged errors with a common message prefix, naming the page when one is given.
 */
#include "jet/base/error.h"

namespace jet {

void ThrowDamaged(uint32_t page, const std::string& what) {
  throw Error(ErrorKind::kDamaged, "damaged database: page " + std::to_string(page) + ": " + what);
}

void ThrowDamaged(const std::string& what) {
  throw Error(ErrorKind::kDamaged, "damaged database: " + what);
}

}  // namespace jet
