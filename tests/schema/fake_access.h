// A fake platform with an access context over it, for the tests of the
// schema operations and of the upgrade run.
#pragma once

#include <string>

#include "schema/connection_setup.h"
#include "schema/fake_provider.h"

namespace schema::testing {

inline const char kPasswordFormOfPw[] =
    "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;Jet OLEDB:Database Password=pw;";
inline const char kShortForm[] = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=TAVIServer.mdb;";

struct FakeAccess {
  FakeAccess() = default;
  FakeAccess(const FakeAccess&) = delete;
  FakeAccess& operator=(const FakeAccess&) = delete;

  fake::FakeProvider provider;
  std::u16string password = u"pw";  // what the password box holds
  int password_reads = 0;
  AccessContext access{provider, [this] {
                         ++password_reads;
                         return password;
                       }};

  fake::FakeDatabase& db() { return provider.database(); }
};

}  // namespace schema::testing
