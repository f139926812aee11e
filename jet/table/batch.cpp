#include "jet/table/batch.h"

#include "jet/base/error.h"
#include "jet/database/database_internal.h"
#include "jet/table/operation_change.h"

namespace jet {
namespace {

// After a change went back: the catalog as the pages now have it. Should the
// read fail, the catalog read before stays until the next reload.
void ReloadCatalogQuietly(Database& db) noexcept {
  try {
    db.ReloadCatalog();
  } catch (const Error&) {}
}

}  // namespace

// The database keeps its open batch, as it is used by one thread at a time.
Batch::Batch(Database& db) : db_(db), change_(BeginChange(db)) {
  if (OpenBatchOf(db) != nullptr)
    throw Error(ErrorKind::kInvalidArgument, "a batch is open on this database already");
  OpenBatchOf(db) = this;
}

Batch::~Batch() {
  OpenBatchOf(db_) = nullptr;
  if (!change_->done()) {
    change_.reset();
    ReloadCatalogQuietly(db_);
  }
}

void Batch::Commit() {
  if (lost_) throw Error(ErrorKind::kIo, "the batch was undone after a failure: nothing was kept");
  try {
    change_->Commit();
  } catch (const Error&) {
    Lose();
    throw;
  }
}

void Batch::Lose() noexcept {
  lost_ = true;
  ReloadCatalogQuietly(db_);
}

OperationChange::OperationChange(Database& db) : db_(db), batch_(OpenBatchOf(db)) {
  if (!batch_) {
    own_ = BeginChange(db);
    change_ = own_.get();
    return;
  }
  if (batch_->lost_)
    throw Error(ErrorKind::kIo, "the batch was undone after a failure: this change is not made");
  change_ = batch_->change_.get();
  savepoint_ = change_->Mark();
}

OperationChange::~OperationChange() {
  if (committed_ || !batch_) return;  // an own change abandons itself
  if (!change_->ReturnTo(savepoint_)) {
    batch_->Lose();
    return;
  }
  ReloadCatalogQuietly(db_);
}

void OperationChange::Commit() {
  if (!batch_) {
    own_->Commit();
  } else if (change_->done()) {
    // A spill inside the operation failed and undid the batch's change.
    batch_->Lose();
    throw Error(ErrorKind::kIo, "the batch was undone after a failure: this change is not made");
  }
  committed_ = true;
}

}  // namespace jet
