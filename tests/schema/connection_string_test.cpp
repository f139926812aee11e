#include "schema/connection_string.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "schema/error.h"

namespace schema {
namespace {

// nullopt leaves the password key out altogether, while a value adds it after the data source.
TEST(ComposeConnectionStringTest, PasswordFormCarriesThePasswordKeyAndTheShortFormNone) {
  EXPECT_EQ(ComposeConnectionString(u"TAVIServer.mdb", u"secret"),
            u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;"
            u"Jet OLEDB:Database Password=secret;");
  EXPECT_EQ(ComposeConnectionString(u"TAVIServer.mdb", std::nullopt),
            u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;");
}

// The choice of form depends on whether a password is given, not on whether it has any characters.
TEST(ComposeConnectionStringTest, AnEmptyPasswordStillGivesThePasswordForm) {
  EXPECT_EQ(ComposeConnectionString(u"TAVIServer.mdb", u""),
            u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;"
            u"Jet OLEDB:Database Password=;");
}

TEST(ComposeConnectionStringTest, BothFormsBeginWithTheSame45Characters) {
  const std::u16string prefix = u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=";
  // Checks the literal itself first, so a slip in the test's own text is not mistaken for a fault
  // of the composer.
  ASSERT_EQ(prefix.size(), 45u);
  EXPECT_TRUE(ComposeConnectionString(u"a.mdb", u"x").starts_with(prefix));
  EXPECT_TRUE(ComposeConnectionString(u"a.mdb", std::nullopt).starts_with(prefix));
}

TEST(ComposeConnectionStringTest, SpacesAroundTheFileNameGoButInnerSpacesAndThePasswordStay) {
  EXPECT_EQ(ComposeConnectionString(u"  TAVI Server.mdb ", std::nullopt),
            u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVI Server.mdb;");
  // Only spaces are trimmed from the file name; a password keeps everything
  // typed, so one with surrounding spaces is quoted to survive the parser.
  EXPECT_EQ(ComposeConnectionString(u" TAVIServer.mdb", u" pw "),
            u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;"
            u"Jet OLEDB:Database Password=\" pw \";");
}

// A password and the exact text that has to be written for it.
struct QuotingCase {
  std::u16string password;
  std::u16string written;  // what stands between the password key and the terminator
};

TEST(ComposeConnectionStringTest, QuotesExactlyThePasswordsTheSyntaxCouldNotCarryBare) {
  const QuotingCase cases[] = {
      {u"plain", u"plain"},   {u"パスワード", u"パスワード"},
      {u"a=b", u"a=b"},       {u"in side", u"in side"},
      {u"a;b", u"\"a;b\""},   {u"a\"b", u"\"a\"\"b\""},
      {u"it's", u"\"it's\""}, {u";Data Source=other.mdb", u"\";Data Source=other.mdb\""},
      {u"\"", u"\"\"\"\""},   {u"\tx", u"\"\tx\""},
      {u"=x", u"\"=x\""},     {u"x=", u"x="},
  };
  const std::u16string head =
      u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;Jet OLEDB:Database Password=";
  for (const QuotingCase& c : cases) {
    EXPECT_EQ(ComposeConnectionString(u"TAVIServer.mdb", c.password), head + c.written + u";");
  }
}

TEST(ParseConnectionStringTest, ComposedStringsParseBackToWhatWasComposed) {
  const std::optional<std::u16string> passwords[] = {
      std::nullopt,
      u"",
      u"secret",
      u"a;b",
      u"a\"b\"\"c",
      u"it's",
      u"'quoted'",
      u"\"quoted\"",
      u" lead",
      u"trail ",
      u"   ",
      u";",
      u"x;Jet OLEDB:Database Password=y",
      u"=",
      u"==a",
      u"パス;ワ'ド",
  };
  for (const auto& password : passwords) {
    const JetConnectionSettings parsed =
        ParseConnectionString(ComposeConnectionString(u"  TAVIServer.mdb  ", password));
    EXPECT_EQ(parsed.data_source, u"TAVIServer.mdb");
    EXPECT_EQ(parsed.database_password, password);
  }
}

// An empty optional does not compare equal to an empty string, so these two checks tell the cases
// apart.
TEST(ParseConnectionStringTest, AbsentAndEmptyPasswordsStayApart) {
  EXPECT_EQ(ParseConnectionString(u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;")
                .database_password,
            std::nullopt);
  EXPECT_EQ(ParseConnectionString(
                u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password=;")
                .database_password,
            std::u16string());
}

// A connection string with the settings it must yield; nullopt stands for a string without the
// password key.
struct ParseCase {
  std::u16string text;
  std::u16string data_source;
  std::optional<std::u16string> password;
};

TEST(ParseConnectionStringTest, FollowsTheOleDbRules) {
  const ParseCase cases[] = {
      // Keys without regard to case, white space around keys and bare values dropped.
      {u"provider=microsoft.jet.oledb.4.0;DATA SOURCE=a.mdb;jet oledb:database password=pw",
       u"a.mdb", u"pw"},
      {u"  Provider = Microsoft.Jet.OLEDB.4.0 ; Data Source =  my file.mdb  ;", u"my file.mdb",
       std::nullopt},
      // Double and single quotes, each doubled inside its own kind.
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a;b.mdb\";"
       u"Jet OLEDB:Database Password=\"say \"\"hi\"\"\"",
       u"a;b.mdb", u"say \"hi\""},
      {u"Provider='Microsoft.Jet.OLEDB.4.0';Data Source='a.mdb';"
       u"Jet OLEDB:Database Password='it''s; \"x\"'",
       u"a.mdb", u"it's; \"x\""},
      // White space inside quotes stays; around them it goes.
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Jet OLEDB:Database Password= \" p \" ;",
       u"a.mdb", u" p "},
      // Empty pairs are ignored; of a repeated key the last counts.
      {u";;Provider=Microsoft.Jet.OLEDB.4.0;;Data Source=a.mdb;Data Source=b.mdb;;", u"b.mdb",
       std::nullopt},
      // "==" is an "=" inside a key, never inside a value.
      {u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a=b.mdb", u"a=b.mdb", std::nullopt},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const JetConnectionSettings parsed = ParseConnectionString(c.text);
    EXPECT_EQ(parsed.data_source, c.data_source);
    EXPECT_EQ(parsed.database_password, c.password);
  }
}

TEST(ParseConnectionStringTest, RefusesWhatTheJetProviderCannotOpen) {
  const std::u16string refused[] = {
      u"",
      u"Data Source=a.mdb",                                                // no provider
      u"Provider=SQLOLEDB;Data Source=a.mdb",                              // another provider
      u"Provider=Microsoft.Jet.OLEDB.4.0",                                 // no data source
      u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=",                    // empty data source
      u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Mode=Read",     // unsupported key
      u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Password",      // key without "="
      u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;=x",            // value without key
      u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a.mdb",             // unclosed quote
      u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=\"a\"b.mdb",          // text after the quote
      u"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=a.mdb;Provider===x",  // key "Provider="
  };
  for (const std::u16string& text : refused) {
    EXPECT_THROW(ParseConnectionString(text), DatabaseError) << testing::PrintToString(text);
  }
}

}  // namespace
}  // namespace schema
