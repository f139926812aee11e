/*
 * Builds the message for a failed bounds check: the requested length and offset beside the data's
 * actual size.
 */
#include "jet/base/byte_reader.h"

#include <string>

namespace jet {

void ByteReader::ThrowPastEnd(size_t offset, size_t length) const {
  ThrowDamaged(page_, "field of " + std::to_string(length) + " bytes at offset " +
                          std::to_string(offset) + " runs past the end of its " +
                          std::to_string(data_.size()) + "-byte structure");
}

}  // namespace jet
