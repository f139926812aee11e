// A fake database as an earlier release left it: every table the upgrade
// touches or reads, none of the columns it adds.
#pragma once

#include "schema/fake_provider.h"

namespace upgrade::testing {

inline void MakeOldDatabase(schema::fake::FakeDatabase& db) {
  db.AddTable(u"Main", {u"ID"});
  db.AddTable(u"OrderMain", {u"ID", u"受注番号"});
  db.AddTable(u"OrderSub1", {u"ID"});
  db.AddTable(u"OrderSub2", {u"ID", u"オプション"});
  db.AddTable(u"ItemData", {u"ID"});
  db.AddTable(u"Master", {u"ID"});
  db.AddTable(u"HDS_Master", {u"ID"});
  db.AddTable(u"RFM分析結果", {u"ID"});
  db.AddTable(u"HDS_Invoice", {u"ID", u"type", u"type_code"});
  db.AddTable(u"HDS_Time", {u"ID", u"time_zone", u"time_code"});
  db.AddTable(u"HDS_Type", {u"ID", u"type", u"type_code"});
}

}  // namespace upgrade::testing
