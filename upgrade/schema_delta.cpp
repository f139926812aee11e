#include "upgrade/schema_delta.h"

#include <array>
#include <vector>

namespace upgrade {
namespace {

// An add step uses the whole row: PerformStep passes its table, column, type and size to
// AddColumn.
constexpr StepOperation kAdd = StepOperation::kAddColumn;
// A create step must come before the steps that add to its table: step 68 creates
// HDS_InvoiceDefinition, and steps 69 to 72 then give it its columns. PerformStep passes on the
// table name alone, so the other cells stay empty or 0.
constexpr StepOperation kCreate = StepOperation::kCreateTable;
// An alter step writes any length into the type, as in Text(255), because PerformStep does not
// pass its size on. The column has to be there by then: step 63 changes ラッピング, which step 39 adds
// in batch 1, while step 83 changes オプション, a column that no step adds.
constexpr StepOperation kAlter = StepOperation::kAlterColumn;

// clang-format off
constexpr std::array<SchemaStep, 101> kSteps = {{
//   step op       table                     column               type             size
    // Batch 1: hasNoshiFee
    {  1, kAdd,    u"HDS_Master",            u"SearchUrl",        u"テキスト型",    255},
    {  2, kAdd,    u"HDS_Master",            u"ImportFilePath",   u"テキスト型",    255},
    {  3, kAdd,    u"Main",                  u"O_郵便番号",       u"テキスト型",      8},
    {  4, kAdd,    u"Main",                  u"O_都道府県",       u"テキスト型",      4},
    {  5, kAdd,    u"Main",                  u"O_市区郡",         u"テキスト型",     12},
    {  6, kAdd,    u"Main",                  u"O_町村域",         u"テキスト型",     18},
    {  7, kAdd,    u"Main",                  u"O_丁目",           u"テキスト型",     18},
    {  8, kAdd,    u"Main",                  u"O_番地号",         u"テキスト型",     13},
    {  9, kAdd,    u"Main",                  u"顧客ID",           u"テキスト型",     30},
    { 10, kAdd,    u"Main",                  u"TargetMark",       u"テキスト型",     30},
    { 11, kAdd,    u"Main",                  u"ランク",           u"テキスト型",     10},
    { 12, kAdd,    u"Master",                u"消費税区分",       u"Yes/No型",        0},
    { 13, kAdd,    u"Master",                u"税率",             u"整数型",          0},
    { 14, kAdd,    u"Master",                u"M_郵便番号",       u"テキスト型",      8},
    { 15, kAdd,    u"Master",                u"M_都道府県",       u"テキスト型",      4},
    { 16, kAdd,    u"Master",                u"M_市区郡",         u"テキスト型",     12},
    { 17, kAdd,    u"Master",                u"M_町村域",         u"テキスト型",     18},
    { 18, kAdd,    u"Master",                u"M_丁目",           u"テキスト型",     18},
    { 19, kAdd,    u"Master",                u"M_番地号",         u"テキスト型",     13},
    { 20, kAdd,    u"Master",                u"取引銀行",         u"テキスト型",    255},
    { 21, kAdd,    u"Master",                u"取引支店",         u"テキスト型",    100},
    { 22, kAdd,    u"Master",                u"口座名義",         u"テキスト型",    255},
    { 23, kAdd,    u"Master",                u"口座番号",         u"テキスト型",     14},
    { 24, kAdd,    u"Master",                u"口座区分",         u"テキスト型",     10},
    { 25, kAdd,    u"Master",                u"ShopEmail",        u"テキスト型",    255},
    { 26, kAdd,    u"Master",                u"ShopUrl",          u"テキスト型",    255},
    { 27, kAdd,    u"Master",                u"ShopName",         u"テキスト型",    255},
    { 28, kAdd,    u"OrderSub1",             u"S_郵便番号",       u"テキスト型",      8},
    { 29, kAdd,    u"OrderSub1",             u"S_都道府県",       u"テキスト型",      4},
    { 30, kAdd,    u"OrderSub1",             u"S_市区郡",         u"テキスト型",     12},
    { 31, kAdd,    u"OrderSub1",             u"S_町村域",         u"テキスト型",     18},
    { 32, kAdd,    u"OrderSub1",             u"S_丁目",           u"テキスト型",     18},
    { 33, kAdd,    u"OrderSub1",             u"S_番地号",         u"テキスト型",     13},
    { 34, kAdd,    u"OrderSub1",             u"S_送料",           u"通貨型",          0},
    { 35, kAdd,    u"OrderSub1",             u"S_代引料",         u"通貨型",          0},
    { 36, kAdd,    u"OrderSub1",             u"S_のし料",         u"通貨型",          0},
    { 37, kAdd,    u"OrderSub1",             u"S_ラッピング料",   u"通貨型",          0},
    { 38, kAdd,    u"OrderSub1",             u"S_その他料金",     u"通貨型",          0},
    { 39, kAdd,    u"OrderSub1",             u"ラッピング",       u"テキスト型",    128},
    { 40, kAdd,    u"OrderSub1",             u"その他",           u"メモ型",         13},
    { 41, kAdd,    u"OrderSub2",             u"送り状種別",       u"テキスト型",     10},
    { 42, kAdd,    u"OrderSub2",             u"備考",             u"メモ型",          0},
    { 43, kAdd,    u"OrderMain",             u"のし料",           u"通貨型",          0},
    { 44, kAdd,    u"OrderMain",             u"ラッピング料",     u"通貨型",          0},
    { 45, kAdd,    u"OrderMain",             u"のし料_M",         u"通貨型",          0},
    { 46, kAdd,    u"OrderMain",             u"ラッピング料_M",   u"通貨型",          0},
    { 47, kAdd,    u"RFM分析結果",           u"ランク値",         u"テキスト型",     10},
    // Batch 2: hasBundleFlag
    { 48, kAdd,    u"OrderSub2",             u"同梱フラグ",       u"Yes/No型",        0},
    { 49, kAdd,    u"OrderSub2",             u"同梱商品名",       u"テキスト型",    255},
    // Batch 3: hasReceiptMail
    { 50, kAdd,    u"OrderMain",             u"ReceiptMail",      u"Yes/No型",        0},
    // Batch 4: hasVoidFlag
    { 51, kAdd,    u"OrderMain",             u"VoidFlag",         u"Yes/No型",        0},
    { 52, kAdd,    u"OrderSub1",             u"旧受注番号",       u"テキスト型",     50},
    { 53, kAdd,    u"OrderSub2",             u"旧受注番号",       u"テキスト型",     50},
    { 54, kAdd,    u"ItemData",              u"ItemState",        u"バイト型",        0},
    { 55, kAdd,    u"ItemData",              u"Notice1",          u"テキスト型",     10},
    { 56, kAdd,    u"ItemData",              u"Notice2",          u"テキスト型",     10},
    { 57, kAdd,    u"OrderSub2",             u"荷扱1",            u"テキスト型",     10},
    { 58, kAdd,    u"OrderSub2",             u"荷扱2",            u"テキスト型",     10},
    { 59, kAdd,    u"OrderSub2",             u"記事",             u"テキスト型",     12},
    // Batch 5: hasSpareAddress1
    { 60, kAdd,    u"OrderSub1",             u"送付先住所予備1",  u"テキスト型",    255},
    { 61, kAdd,    u"OrderSub1",             u"送付先住所予備2",  u"テキスト型",    255},
    { 62, kAdd,    u"Master",                u"InventoryControl", u"Yes/No型",        0},
    { 63, kAlter,  u"OrderSub1",             u"ラッピング",       u"MEMO",            0},
    // Batch 6: hasSubCode
    { 64, kAdd,    u"HDS_Master",            u"DefaultCheck",     u"Yes/No型",        0},
    { 65, kAdd,    u"HDS_Master",            u"SubCode",          u"テキスト型",     20},
    { 66, kAdd,    u"HDS_Master",            u"ControlNumber",    u"テキスト型",     10},
    { 67, kAdd,    u"ItemData",              u"BrandAlias",       u"テキスト型",     50},
    { 68, kCreate, u"HDS_InvoiceDefinition", u"",                 u"",                0},
    { 69, kAdd,    u"HDS_InvoiceDefinition", u"ID",               u"オートナンバー",   0},
    { 70, kAdd,    u"HDS_InvoiceDefinition", u"HDS_ID",           u"長整数型",        0},
    { 71, kAdd,    u"HDS_InvoiceDefinition", u"PaymentMethod",    u"テキスト型",     50},
    { 72, kAdd,    u"HDS_InvoiceDefinition", u"InvoiceTypeCode",  u"テキスト型",     10},
    { 73, kCreate, u"HDS_TimeDefinition",    u"",                 u"",                0},
    { 74, kAdd,    u"HDS_TimeDefinition",    u"ID",               u"オートナンバー",   0},
    { 75, kAdd,    u"HDS_TimeDefinition",    u"HDS_ID",           u"長整数型",        0},
    { 76, kAdd,    u"HDS_TimeDefinition",    u"TimeText",         u"テキスト型",     50},
    { 77, kAdd,    u"HDS_TimeDefinition",    u"TimeCode",         u"テキスト型",     10},
    { 78, kCreate, u"HDS_TypeDefinition",    u"",                 u"",                0},
    { 79, kAdd,    u"HDS_TypeDefinition",    u"ID",               u"オートナンバー",   0},
    { 80, kAdd,    u"HDS_TypeDefinition",    u"HDS_ID",           u"長整数型",        0},
    { 81, kAdd,    u"HDS_TypeDefinition",    u"TypeText",         u"テキスト型",     50},
    { 82, kAdd,    u"HDS_TypeDefinition",    u"TypeCode",         u"テキスト型",     10},
    // Batch 7: hasPaymentNote
    { 83, kAlter,  u"OrderSub2",             u"オプション",       u"Text(255)",       0},
    { 84, kAdd,    u"OrderMain",             u"入金額",           u"通貨型",          0},
    { 85, kAdd,    u"OrderMain",             u"入金説明",         u"テキスト型",    255},
    // Batch 8: hasJnbPayment
    { 86, kAdd,    u"Master",                u"JNB決済利用",      u"Yes/No型",        0},
    // Batch 9: hasIStandard
    { 87, kAdd,    u"Master",                u"i_Standard",       u"Yes/No型",        0},
    { 88, kAdd,    u"Master",                u"i_Rakuten",        u"Yes/No型",        0},
    { 89, kAdd,    u"Master",                u"i_Yahoo",          u"Yes/No型",        0},
    { 90, kAdd,    u"Master",                u"i_Bidders",        u"Yes/No型",        0},
    { 91, kAdd,    u"Master",                u"i_Shopserve",      u"Yes/No型",        0},
    { 92, kAdd,    u"Master",                u"i_ColorMeShop",    u"Yes/No型",        0},
    { 93, kAdd,    u"Master",                u"i_JoyCart",        u"Yes/No型",        0},
    { 94, kAdd,    u"Master",                u"i_ShopManager",    u"Yes/No型",        0},
    { 95, kAdd,    u"Master",                u"i_FutureShop",     u"Yes/No型",        0},
    { 96, kAdd,    u"Master",                u"i_ShopMaker",      u"Yes/No型",        0},
    { 97, kAdd,    u"Master",                u"i_ShopGear",       u"Yes/No型",        0},
    // Batch 10: hasExpYpp
    { 98, kAdd,    u"OrderMain",             u"Exp_YPP",          u"Yes/No型",        0},
    { 99, kAdd,    u"OrderMain",             u"Exp_JPEX",         u"Yes/No型",        0},
    {100, kAdd,    u"OrderMain",             u"Exp_EHB",          u"Yes/No型",        0},
    // Batch 11: hasProxyEmail
    {101, kAdd,    u"Main",                  u"ProxyEmail",       u"テキスト型",    255},
}};

// The gate must be the flag of the very column that the marker step adds: batch 7 is gated by
// hasPaymentNote, whose probe looks for 入金説明, and step 85 adds that column. With another pairing
// the next run would judge the batch by a column it did not add. Batches have their own order, not
// that of the probes: hasBundleFlag is set by probe 5 but gates batch 2.
constexpr std::array<DeltaBatch, 11> kBatches = {{
//  batch gate                       first last marker fix-ups
    { 1, &ProbeFlags::hasNoshiFee,       1,   47,  43,   false},
    { 2, &ProbeFlags::hasBundleFlag,    48,   49,  48,   false},
    { 3, &ProbeFlags::hasReceiptMail,   50,   50,  50,   false},
    { 4, &ProbeFlags::hasVoidFlag,      51,   59,  51,   false},
    { 5, &ProbeFlags::hasSpareAddress1, 60,   63,  60,   false},
    { 6, &ProbeFlags::hasSubCode,       64,   82,  65,   false},
    { 7, &ProbeFlags::hasPaymentNote,   83,   85,  85,   true},
    { 8, &ProbeFlags::hasJnbPayment,    86,   86,  86,   false},
    { 9, &ProbeFlags::hasIStandard,     87,   97,  87,   false},
    {10, &ProbeFlags::hasExpYpp,        98,  100,  98,   false},
    {11, &ProbeFlags::hasProxyEmail,   101,  101, 101,   false},
}};
// clang-format on

constexpr bool StepsAreNumberedInOrder() {
  // Step() finds a row by its number alone, so row i has to carry number i + 1. If the row of step
  // 40 were dropped, step 41 would sit at index 39, where 40 is expected, and the check would
  // fail.
  for (size_t i = 0; i < kSteps.size(); ++i) {
    if (kSteps[i].number != static_cast<int>(i) + 1) return false;
  }
  return true;
}

// The batches follow one another without gap or overlap and cover every
// step; each marker step lies inside its batch.
constexpr bool BatchesTileTheSteps() {
  // The first step that no batch has covered yet: 1 at the start, 48 after batch 1, 50 after batch
  // 2 and 102 after batch 11.
  int next = 1;
  for (size_t i = 0; i < kBatches.size(); ++i) {
    const DeltaBatch& batch = kBatches[i];
    // A gap would leave steps that never run, and an overlap would run steps twice. A last step
    // below the first would make a batch that is begun and ended with nothing in it.
    if (batch.number != static_cast<int>(i) + 1 || batch.first_step != next ||
        batch.last_step < batch.first_step || batch.marker_step < batch.first_step ||
        batch.marker_step > batch.last_step) {
      return false;
    }
    next = batch.last_step + 1;
  }
  // Catches steps left over behind the last batch, which the loop cannot see: 102 has to equal 101
  // + 1.
  return next == static_cast<int>(kSteps.size()) + 1;
}

// Both checks are worked out by the compiler, so a numbering slip in either table stops the build
// and cannot reach a database.
static_assert(StepsAreNumberedInOrder());
static_assert(BatchesTileTheSteps());

// Steps count from 1 and the array from 0, so Step(48) reads index 47. `number` must lie between 1
// and 101; the walk keeps to that because its numbers come from batch ranges checked above.
const SchemaStep& Step(int number) { return kSteps[static_cast<size_t>(number - 1)]; }

}  // namespace

// Both spans view constant arrays that live as long as the program, so callers may keep them.
std::span<const SchemaStep> SchemaSteps() { return kSteps; }
std::span<const DeltaBatch> DeltaBatches() { return kBatches; }

void WalkSchemaDelta(const ProbeFlags& flags, DeltaPerformer& performer) {
  for (const DeltaBatch& batch : kBatches) {
    std::vector<int> missing;
    bool told = true;
    for (int number = batch.first_step; number <= batch.last_step; ++number) {
      const std::optional<bool> present = performer.IsPresent(Step(number));
      told = told && present.has_value();
      if (!present.value_or(false)) missing.push_back(number);
    }
    if (missing.empty() || (!told && flags.*batch.gate)) {
      performer.SkipBatch(batch);
      continue;
    }
    performer.BeginBatch(batch);
    for (int number : missing) {
      performer.PerformStep(Step(number));
      if (performer.Stopped()) break;
    }
    if (batch.fixes_reference_data && !performer.Stopped()) performer.FixReferenceData();
    performer.EndBatch(batch);
    if (performer.Stopped()) return;
  }
}

}  // namespace upgrade
