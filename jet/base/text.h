// Text as Jet stores it. Jet 4 keeps UCS-2LE, optionally "compressed"
// (FF FE marker, then runs of one-byte characters and UCS-2 separated by 0x00
// toggles). Jet 3 keeps bytes in the database's code page.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "util/utf8.h"

namespace jet {

// A Jet 4 text value: plain UCS-2LE, or compressed when it starts FF FE.
// A trailing odd byte of a UCS-2 run is ignored.
std::u16string DecodeJet4Text(std::span<const uint8_t> bytes);
// The same into `out`, its capacity kept: for scans that decode row after row.
void DecodeJet4TextInto(std::span<const uint8_t> bytes, std::u16string& out);

// Plain UCS-2LE without the compression test (names in structures).
std::u16string DecodeUcs2(std::span<const uint8_t> bytes);

// Jet 3 text in a Windows code page (874, 1250-1258, 932, 936, 949, 950),
// through the engine's own tables (jet/base/code_page_tables.h), so that it reads
// the same on every platform. A byte or pair the code page does not define,
// and a lead byte cut off at the end, become U+FFFD; decoding goes on with the
// byte after the one replaced. In 1255 and 1258 a letter followed by a
// combining mark that has a precomposed form becomes that form. Throws
// Error(kUnsupported) for non-ASCII text in any other code page.
std::u16string DecodeCodePage(std::span<const uint8_t> bytes, uint16_t code_page);

// UTF-16 to UTF-8 and back, for messages and tests.
using util::FromUtf8;
using util::ToUtf8;

// A table, column or index name as messages show it: in double quotes, UTF-8.
std::string Quoted(std::u16string_view name);

// ASCII letters compared without case, every other character exactly: how
// Jet compares the names of tables, columns and indexes.
bool NamesEqual(std::u16string_view a, std::u16string_view b);

}  // namespace jet
