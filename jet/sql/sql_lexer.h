// Splits an SQL text into tokens.
//
//   bare name    a run of ASCII letters, digits, '_' and every non-ASCII
//                character that is not a space or a punctuation mark (see
//                IsNameCharacter), not starting with an ASCII digit; keywords
//                are bare names too, told apart by the parser in any case
//   [name]       any characters but ']' (brackets removed; never empty)
//   'text'       single quotes, '' inside for one quote; "text" likewise
//   number       digits with an optional '.' and fraction: 12, 0.5, .5, 3.
//   #date#       the text between the '#' marks (see sql_date.h)
//   symbols      ( ) , ; * = <> < <= > >= + - .
//
// Spaces are ASCII space, tab, CR, LF and the ideographic space U+3000.
// Throws Error(kSyntax) naming the position of a character outside these
// forms or of an unterminated quote, bracket or date.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace jet::sql {

struct Token {
  enum class Kind : uint8_t { kName, kQuotedName, kText, kNumber, kDate, kSymbol, kEnd };
  Kind kind = Kind::kEnd;
  std::u16string text;      // name, unquoted text, digits, date body, or the symbol
  std::u16string spelling;  // exactly as in the statement
  size_t position = 0;      // character offset, 0-based
};

std::vector<Token> Tokenize(std::u16string_view statement);

// Characters of a bare name beyond ASCII letters, digits and '_'.
bool IsNameCharacter(char32_t c);

// "syntax error at position N: what"
[[noreturn]] void ThrowSyntax(size_t position, const std::string& what);

}  // namespace jet::sql
