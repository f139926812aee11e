// Jet 4 text as a writer stores it: plain UCS-2LE, or the "compressed
// Unicode" form (FF FE, then one byte per character) when that is allowed
// and every character fits a byte. Only the all-one-byte form is produced;
// the mixed form with 0x00 toggles is used solely to protect a plain value
// that starts with U+FEFF.
#pragma once

#include <cstdint>
#include <string_view>

#include "jet/base/value.h"

namespace jet {

// Longest text, in characters, that Access stores compressed.
constexpr size_t kMaxCompressedChars = 1024;

// True when `text` may take the compressed form: 3..1024 characters, each
// U+0001..U+00FF (shorter values gain nothing and are stored plain by Access).
bool FitsCompressedText(std::u16string_view text);

// The stored bytes of a TEXT or MEMO value. `compression_allowed` selects the
// compressed form for values that fit it. A plain value starting with U+FEFF
// would read back as compressed, so it is written as FF FE 00 + UCS-2 (the
// 0x00 switches a reader to two-byte characters). An empty string is zero bytes.
Bytes EncodeJet4Text(std::u16string_view text, bool compression_allowed);

}  // namespace jet
