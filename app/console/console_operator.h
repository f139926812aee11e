// The run's operator on a terminal: the backup question asked on standard
// error and answered on standard input (or beforehand with --yes), the
// password taken once, a line for each batch and each failed step, and the
// text of the box the window would end with.
#pragma once

#include <cstdio>
#include <istream>
#include <string>

#include "schema/error.h"
#include "upgrade/operator.h"

namespace app {

class ConsoleOperator : public upgrade::Operator {
 public:
  ConsoleOperator(bool answered_yes, std::u16string password, std::istream& answers)
      : answered_yes_(answered_yes), password_(std::move(password)), answers_(answers) {}

  bool ConfirmBackup() override;
  void ReportCompletion() override;
  void ReportCannotChange(schema::AccessRefusal refusal) override;
  void ReportChangesNotMade(const upgrade::RunReport& report) override;
  void ReportBatch(int batch, BatchEnd end) override;
  void ReportStepFailed(const upgrade::SchemaStep& step,
                        const schema::DatabaseError& error) override;
  std::u16string CurrentPassword() override { return password_; }

  // 0: the file holds every change; 3: some changes could not be made (the
  // rest were); 1: no change could be made, or the run was cancelled at the
  // backup question.
  int exit_status() const { return exit_status_; }

 private:
  bool answered_yes_;
  std::u16string password_;
  std::istream& answers_;
  int exit_status_ = 1;
};

}  // namespace app
