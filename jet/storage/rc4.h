// RC4 stream cipher. Jet uses it to mask part of the header page and, when
// the database key is set, to encode every other page. Encoding and decoding
// are the same operation.
#pragma once

#include <cstdint>
#include <span>

namespace jet {

void Rc4Transform(std::span<const uint8_t> key, std::span<uint8_t> data);

}  // namespace jet
