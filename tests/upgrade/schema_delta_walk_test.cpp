// The gates of the walk, on a performer that only records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrade/schema_delta.h"

namespace upgrade {
namespace {

constexpr int kFixups = 0;  // stands for FixReferenceData in a recorded walk

class RecordingPerformer : public DeltaPerformer {
 public:
  void PerformStep(const SchemaStep& step) override { walked.push_back(step.number); }
  void FixReferenceData() override { walked.push_back(kFixups); }
  std::vector<int> walked;
};

std::vector<int> Walk(const ProbeFlags& flags) {
  RecordingPerformer performer;
  WalkSchemaDelta(flags, performer);
  return performer.walked;
}

// Steps first..last in order, with the fix-ups right after step 85.
std::vector<int> Steps(int first, int last) {
  std::vector<int> steps;
  for (int n = first; n <= last; ++n) {
    steps.push_back(n);
    if (n == 85) steps.push_back(kFixups);
  }
  return steps;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

ProbeFlags AllTrue() {
  ProbeFlags flags;
  for (const DeltaBatch& batch : DeltaBatches()) flags.*batch.gate = true;
  return flags;
}

TEST(SchemaDeltaWalkTest, TheGatesDecideWhichBatchesRun) {
  ProbeFlags noshi;
  noshi.hasNoshiFee = true;
  ProbeFlags payment_note;
  payment_note.hasPaymentNote = true;
  ProbeFlags standard_without_jnb;
  standard_without_jnb.hasIStandard = true;

  struct Case {
    const char* name;
    ProbeFlags flags;
    std::vector<int> walked;
  };
  const Case cases[] = {
      {"all false", ProbeFlags{}, Steps(1, 101)},
      {"all true", AllTrue(), {}},
      {"only hasNoshiFee", noshi, Steps(48, 101)},
      {"only hasPaymentNote", payment_note, Join({Steps(1, 82), Steps(86, 101)})},
      {"hasIStandard without hasJnbPayment", standard_without_jnb,
       Join({Steps(1, 86), Steps(98, 101)})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Walk(c.flags), c.walked) << c.name;
  }
}

// One flag true skips exactly its own batch; the batch order is the gate
// table's, not the probe order.
TEST(SchemaDeltaWalkTest, EachFlagSkipsExactlyItsOwnBatch) {
  for (const DeltaBatch& batch : DeltaBatches()) {
    ProbeFlags flags;
    flags.*batch.gate = true;
    const std::vector<int> expected =
        Join({Steps(1, batch.first_step - 1), Steps(batch.last_step + 1, 101)});
    EXPECT_EQ(Walk(flags), expected) << "batch " << batch.number;
  }
  ProbeFlags bundle;
  bundle.hasBundleFlag = true;
  EXPECT_EQ(Walk(bundle), Join({Steps(1, 47), Steps(50, 101)}));
}

// The walk tests nothing but the flags: with a batch's marker present and all
// other flags false, only that batch is missing, whatever the steps do.
TEST(SchemaDeltaWalkTest, OnlyTheLastBatchLeftToRun) {
  ProbeFlags flags = AllTrue();
  flags.hasProxyEmail = false;
  EXPECT_EQ(Walk(flags), std::vector<int>{101});
}

}  // namespace
}  // namespace upgrade
