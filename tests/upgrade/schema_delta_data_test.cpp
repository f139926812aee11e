// The delta held against the figures it was written from: counts by
// operation and by type name, the batch boundaries and the marker steps.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "schema/access_types.h"
#include "upgrade/marker_probes.h"
#include "upgrade/schema_delta.h"

namespace upgrade {
namespace {

// A step's operation decides which of its other fields carry a meaning, so the split is pinned
// first. The three counts add up to the 101 steps, 96 + 3 + 2, which leaves no room for a step of
// another operation.
TEST(SchemaDeltaDataTest, HoldsTheStepsByOperation) {
  const auto steps = SchemaSteps();
  ASSERT_EQ(steps.size(), 101u);
  std::map<StepOperation, int> by_operation;
  for (const SchemaStep& step : steps) ++by_operation[step.operation];
  EXPECT_EQ(by_operation[StepOperation::kAddColumn], 96);
  EXPECT_EQ(by_operation[StepOperation::kCreateTable], 3);
  EXPECT_EQ(by_operation[StepOperation::kAlterColumn], 2);
}

TEST(SchemaDeltaDataTest, AddsColumnsOfEightAccessTypeNamesEachOfThemKnown) {
  std::map<std::u16string_view, int> by_type;
  for (const SchemaStep& step : SchemaSteps()) {
    // Steps that create a table have an empty type, and the two that alter a column spell theirs
    // as MEMO and Text(255), not as one of the names counted here.
    if (step.operation != StepOperation::kAddColumn) continue;
    ++by_type[step.type];
    EXPECT_NE(schema::FindAccessType(step.type), nullptr) << "step " << step.number;
  }
  // The counts add up to 96, the number of add-column steps. Comparing whole maps also catches a
  // ninth type name, because by_type gains a key for whatever name occurs.
  const std::map<std::u16string_view, int> expected = {
      {u"テキスト型", 55}, {u"Yes/No型", 21}, {u"通貨型", 10}, {u"オートナンバー", 3},
      {u"長整数型", 3},    {u"メモ型", 2},    {u"整数型", 1},  {u"バイト型", 1},
  };
  EXPECT_EQ(by_type, expected);
}

TEST(SchemaDeltaDataTest, SizesAreTextLengthsAndZeroElseButStep40) {
  const std::set<int> text_sizes = {4, 8, 10, 12, 13, 14, 18, 20, 30, 50, 100, 128, 255};
  // Collects the lengths that occur, so that the last check works in the other direction too: a
  // listed length that no text column uses fails the test.
  std::set<int> seen;
  for (const SchemaStep& step : SchemaSteps()) {
    if (step.operation == StepOperation::kAddColumn && step.type == u"テキスト型") {
      EXPECT_TRUE(text_sizes.contains(step.size)) << "step " << step.number;
      seen.insert(step.size);
    } else if (step.number == 40) {
      // Step 40 adds a memo column, so it misses the text branch above, yet it carries a size of
      // 13. It is pinned by column and type so that the exception cannot move to another step.
      EXPECT_EQ(step.column, u"その他");
      EXPECT_EQ(step.type, u"メモ型");
      EXPECT_EQ(step.size, 13);
    } else {
      // Altering steps land here as well: step 83 has its length inside the type text, Text(255),
      // and its size stays 0.
      EXPECT_EQ(step.size, 0) << "step " << step.number;
    }
  }
  EXPECT_EQ(seen, text_sizes);
}

TEST(SchemaDeltaDataTest, CreatesTheThreeDefinitionTablesAndChangesTwoTypes) {
  struct Expected {
    int number;
    StepOperation operation;
    std::u16string_view table, column, type;
  };
  const Expected cases[] = {
      {63, StepOperation::kAlterColumn, u"OrderSub1", u"ラッピング", u"MEMO"},
      {68, StepOperation::kCreateTable, u"HDS_InvoiceDefinition", u"", u""},
      {73, StepOperation::kCreateTable, u"HDS_TimeDefinition", u"", u""},
      {78, StepOperation::kCreateTable, u"HDS_TypeDefinition", u"", u""},
      {83, StepOperation::kAlterColumn, u"OrderSub2", u"オプション", u"Text(255)"},
  };
  for (const Expected& e : cases) {
    // Step numbers start at 1 and the span at 0, so step 63 is at index 62.
    const SchemaStep& step = SchemaSteps()[static_cast<size_t>(e.number - 1)];
    EXPECT_EQ(step.operation, e.operation) << e.number;
    EXPECT_EQ(step.table, e.table) << e.number;
    EXPECT_EQ(step.column, e.column) << e.number;
    EXPECT_EQ(step.type, e.type) << e.number;
  }
  // Each definition table then gets its four columns in the same order.
  for (int created : {68, 73, 78}) {
    // The step after number n is at index n, so the offset needs no correction: for 68 this takes
    // indexes 68 to 71, which are steps 69 to 72, and step 73 creates the next table.
    const auto steps = SchemaSteps().subspan(static_cast<size_t>(created), 4);
    const std::u16string_view table = SchemaSteps()[static_cast<size_t>(created - 1)].table;
    const std::u16string_view types[] = {u"オートナンバー", u"長整数型", u"テキスト型",
                                         u"テキスト型"};
    const int sizes[] = {0, 0, 50, 10};
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(steps[i].table, table);
      EXPECT_EQ(steps[i].type, types[i]);
      EXPECT_EQ(steps[i].size, sizes[i]);
    }
    EXPECT_EQ(steps[0].column, u"ID");
    EXPECT_EQ(steps[1].column, u"HDS_ID");
  }
}

// What one batch must look like. The three operation counts add up to last - first + 1: steps 64
// to 82 are 19 steps, 16 columns and 3 tables.
struct BatchFigures {
  // The flag that makes the walk skip this batch when it is true.
  bool ProbeFlags::*gate;
  // Both ends are inclusive. The marker may be anywhere between them: 43 in the batch 1 to 47, and
  // the last step in 83 to 85.
  int first, last, marker_step;
  std::u16string_view marker_table, marker_column;
  int add_columns, create_tables, alter_columns;
  bool fixups;
};

// clang-format off
const BatchFigures kBatchFigures[] = {
    {&ProbeFlags::hasNoshiFee,       1,  47,  43, u"OrderMain",  u"のし料",          47, 0, 0, false},
    {&ProbeFlags::hasBundleFlag,    48,  49,  48, u"OrderSub2",  u"同梱フラグ",       2, 0, 0, false},
    {&ProbeFlags::hasReceiptMail,   50,  50,  50, u"OrderMain",  u"ReceiptMail",      1, 0, 0, false},
    {&ProbeFlags::hasVoidFlag,      51,  59,  51, u"OrderMain",  u"VoidFlag",         9, 0, 0, false},
    {&ProbeFlags::hasSpareAddress1, 60,  63,  60, u"OrderSub1",  u"送付先住所予備1",  3, 0, 1, false},
    {&ProbeFlags::hasSubCode,       64,  82,  65, u"HDS_Master", u"SubCode",         16, 3, 0, false},
    {&ProbeFlags::hasPaymentNote,   83,  85,  85, u"OrderMain",  u"入金説明",         2, 0, 1, true},
    {&ProbeFlags::hasJnbPayment,    86,  86,  86, u"Master",     u"JNB決済利用",      1, 0, 0, false},
    {&ProbeFlags::hasIStandard,     87,  97,  87, u"Master",     u"i_Standard",      11, 0, 0, false},
    {&ProbeFlags::hasExpYpp,        98, 100,  98, u"OrderMain",  u"Exp_YPP",          3, 0, 0, false},
    {&ProbeFlags::hasProxyEmail,   101, 101, 101, u"Main",       u"ProxyEmail",       1, 0, 0, false},
};
// clang-format on

TEST(SchemaDeltaDataTest, BatchesHaveTheirGatesBoundariesMarkersAndContents) {
  const auto batches = DeltaBatches();
  // Fatal on a mismatch, because the loop indexes kBatchFigures by batch and a twelfth batch would
  // read past its end.
  ASSERT_EQ(batches.size(), 11u);
  for (size_t i = 0; i < batches.size(); ++i) {
    SCOPED_TRACE("batch " + std::to_string(i + 1));
    const DeltaBatch& batch = batches[i];
    const BatchFigures& want = kBatchFigures[i];
    EXPECT_EQ(batch.number, static_cast<int>(i) + 1);
    EXPECT_TRUE(batch.gate == want.gate);
    EXPECT_EQ(batch.first_step, want.first);
    EXPECT_EQ(batch.last_step, want.last);
    EXPECT_EQ(batch.marker_step, want.marker_step);
    EXPECT_EQ(batch.fixes_reference_data, want.fixups);

    const SchemaStep& marker = SchemaSteps()[static_cast<size_t>(batch.marker_step - 1)];
    // A probe looks for a column in a table, so a step that creates a table or alters a column
    // could not serve as marker.
    EXPECT_EQ(marker.operation, StepOperation::kAddColumn);
    EXPECT_EQ(marker.table, want.marker_table);
    EXPECT_EQ(marker.column, want.marker_column);

    // Fresh for each batch. An operation the batch lacks reads as 0 through operator[], which
    // matches the zeros in the figures.
    std::map<StepOperation, int> ops;
    for (int n = batch.first_step; n <= batch.last_step; ++n) {
      ++ops[SchemaSteps()[static_cast<size_t>(n - 1)].operation];
    }
    EXPECT_EQ(ops[StepOperation::kAddColumn], want.add_columns);
    EXPECT_EQ(ops[StepOperation::kCreateTable], want.create_tables);
    EXPECT_EQ(ops[StepOperation::kAlterColumn], want.alter_columns);
  }
}

// A batch that has run completely is found by the next run's probe: each
// marker step adds exactly the column its gate's probe looks for, in the
// table the probe reads.
TEST(SchemaDeltaDataTest, EachMarkerStepAddsWhatItsGatesProbeLooksFor) {
  // A plain vector searched in a loop, since pointers to members can be compared for equality but
  // have no order that a set could use.
  std::vector<bool ProbeFlags::*> gates;
  for (const DeltaBatch& batch : DeltaBatches()) {
    // Two batches sharing a gate would be skipped together once either marker was found.
    for (bool ProbeFlags::*seen : gates)
      EXPECT_FALSE(seen == batch.gate) << "batch " << batch.number;
    gates.push_back(batch.gate);
    const SchemaStep& marker = SchemaSteps()[static_cast<size_t>(batch.marker_step - 1)];
    int probes_of_gate = 0;
    for (const MarkerProbe& probe : MarkerProbes()) {
      if (probe.flag != batch.gate) continue;
      ++probes_of_gate;
      EXPECT_EQ(probe.table, marker.table) << "batch " << batch.number;
      EXPECT_EQ(probe.marker, marker.column) << "batch " << batch.number;
    }
    // Without this count, a gate that no probe sets would pass unnoticed, as the loop above would
    // have compared nothing.
    EXPECT_EQ(probes_of_gate, 1) << "batch " << batch.number;
  }
  EXPECT_EQ(gates.size(), 11u);
}

}  // namespace
}  // namespace upgrade
