// The objects of the fake platform (fake_provider.h). Private to the fake.
#pragma once

#include <memory>

#include "schema/fake_provider.h"

namespace schema::fake {

std::unique_ptr<Catalog> MakeFakeCatalog(FakeProvider& provider);
std::unique_ptr<Table> MakeNewFakeTable(FakeProvider& provider);
std::unique_ptr<Column> MakeNewFakeColumn(FakeProvider& provider);
std::unique_ptr<Connection> MakeFakeConnection(FakeProvider& provider);
std::unique_ptr<Recordset> MakeFakeRecordset(FakeProvider& provider);

}  // namespace schema::fake
