// How an operation of the engine that changes a database takes part in the
// batch open on it (batch.h), if any. Private to the engine; batch.cpp
// implements it beside Batch, whose change it steps through.
#pragma once

#include <memory>

#include "jet/database/database.h"
#include "jet/page/change.h"
#include "jet/table/batch.h"

namespace jet {

// The change one operation makes: a change of its own when no batch is open
// on the database, else a step of that batch. Commit ends it well; an
// operation left without Commit (by a failure) leaves the file, or the
// batch, as before the operation.
class OperationChange {
 public:
  explicit OperationChange(Database& db);
  ~OperationChange();
  OperationChange(const OperationChange&) = delete;
  OperationChange& operator=(const OperationChange&) = delete;

  Change& operator*() { return *change_; }
  void Commit();

 private:
  Database& db_;
  Batch* batch_;
  std::unique_ptr<Change> own_;
  Change* change_;
  Change::Savepoint savepoint_;
  bool committed_ = false;
};

}  // namespace jet
