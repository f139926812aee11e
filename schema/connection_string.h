// Connection strings: composing the two forms the upgrade uses, and parsing
// one back by the OLE DB connection-string rules, as the engine-backed
// platform does before it opens a file.
//
// Password form: Provider=Microsoft.Jet.OLEDB.4.0;Data Source=FILE;Jet OLEDB:Database Password=PW;
// Short form:    Provider=Microsoft.Jet.OLEDB.4.0;Data Source=FILE;
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace schema {

inline constexpr std::u16string_view kJetProvider = u"Microsoft.Jet.OLEDB.4.0";

// No password: the short form, which carries no password key at all. A
// password, also an empty one: the password form. The file name loses its
// leading and trailing spaces; the password is kept as typed. A password that
// the connection-string syntax could not carry bare (one with ; " or ', one
// that begins or ends with white space, which a parser drops around bare
// values, or one that begins with "=") is put in double quotes with each double quote inside
// doubled, so typed text can neither end the value early nor add a key. The file name is appended
// bare: callers pass fixed names only. Never fails.
std::u16string ComposeConnectionString(std::u16string_view database_file,
                                       const std::optional<std::u16string>& password);

// What a connection string for the Jet provider asks for.
struct JetConnectionSettings {
  std::u16string data_source;
  // No value: the string has no password key. A value, also an empty one:
  // the password to open the file with.
  std::optional<std::u16string> database_password;
};

// Parses by the OLE DB rules: key=value pairs separated by ";"; keys compared
// without regard to ASCII letter case, with white space around them dropped
// and "==" standing for "=" inside a key; a value either bare (white space
// around it dropped, running to the next ";") or enclosed in double or single
// quotes, with the enclosing quote doubled inside; empty pairs are ignored;
// of a key given twice, the last one counts. Requires Provider to be
// Microsoft.Jet.OLEDB.4.0 and a non-empty Data Source; accepts Jet OLEDB:Database
// Password; any other key is refused. Throws DatabaseError on any violation.
JetConnectionSettings ParseConnectionString(std::u16string_view text);

}  // namespace schema
