// Parses one statement of the SQL subset:
//
//   statement   := (select | insert | update | delete | alter | create) [";"]
//   select      := SELECT ("*" | name {"," name}) FROM name [WHERE condition]
//   insert      := INSERT INTO name ["(" name {"," name} ")"]
//                  VALUES "(" value {"," value} ")"
//   update      := UPDATE name SET name "=" value {"," name "=" value} [WHERE condition]
//   delete      := DELETE ["*"] FROM name [WHERE condition]
//   alter       := ALTER TABLE name ALTER COLUMN name type
//                | ALTER TABLE name ADD COLUMN name type
//   create      := CREATE TABLE name ["(" name type {"," name type} ")"]
//   type        := type-name ["(" integer ["," integer] ")"]   (see sql_types.h)
//   condition   := and {OR and}
//   and         := not {AND not}
//   not         := NOT not | test
//   test        := operand [compare-op operand | IS [NOT] NULL]
//   operand     := "(" condition ")" | value | name
//   value       := ["+" | "-"] number | 'text' | TRUE | FALSE | NULL | #date#
//   compare-op  := "=" | "<>" | "<" | "<=" | ">" | ">="
//
// Jet's precedence: comparisons bind tightest, then NOT, AND, OR. A
// comparison takes no comparison as an operand unless in parentheses
// ("a = 1 = 2" is refused), and a condition in parentheses is not compared.
// Keywords are recognised in any case and cannot be bare names; a keyword
// in brackets ([From]) is a name. Type names are not reserved.
//
// Throws Error(kSyntax) "syntax error at position N: expected X, found "Y""
// for anything outside the subset; N is the 0-based character offset.
#pragma once

#include <string_view>

#include "jet/sql/sql_ast.h"

namespace jet::sql {

Statement Parse(std::u16string_view statement);

}  // namespace jet::sql
