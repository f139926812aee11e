// Several operations made one all-or-nothing change on disk, each of them
// still all-or-nothing on its own.
//
// While a Batch is open on a database, every operation of the engine that
// changes it (a column added, a table created, a type changed, one SQL
// statement) works inside the batch's one change: it starts at a savepoint,
// keeps its pages staged when it succeeds and returns to the savepoint when
// it fails, so the operations after it go on from where the last good one
// left off. Nothing reaches the file before Batch::Commit, so a crash or a
// power cut at any moment loses the whole batch and nothing else.
//
// One failure cannot be undone alone: an operation that fails after the
// batch's change spilled (a large type change) takes the whole batch with
// it, since the file then holds pages that only the journal can put back.
// The batch is lost then: the file is as it was before it, and every later
// operation in it fails with Error(kIo) until the batch ends.
#pragma once

#include <memory>

#include "jet/database/database.h"

namespace jet {

class Change;

class Batch {
 public:
  // Begins the batch's change: Error(kReadOnly) / Error(kInUse) as
  // Database::BeginChange. One batch at a time per database.
  explicit Batch(Database& db);
  ~Batch();  // abandons the batch unless committed
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  // Makes every operation kept so far durable together, or throws and leaves
  // the file as before the batch. Throws Error(kIo) for a lost batch.
  void Commit();
  bool lost() const { return lost_; }

 private:
  friend class OperationChange;
  void Lose() noexcept;

  Database& db_;
  std::unique_ptr<Change> change_;
  bool lost_ = false;
};

}  // namespace jet
