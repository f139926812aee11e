// Invented but plausible rows for the tables of the old release's order
// database (the schema of tests/data/tavi/tavi-v5.mdb): customers, items,
// orders with their delivery address and line items. Every value follows from
// the seed and the row's index alone, so a database built from them can be
// rebuilt, and checked, row by row.
//
// Values come in the column order given by the k*Columns lists below; an
// AutoNumber column is NULL (the table hands out the next number).
//
// What the rows exercise: Japanese text (with a surrogate pair, half-width
// katakana and rare kanji), NULL next to empty strings, whole-yen currency,
// dates with and without a time, and MEMO values of every placement: inline
// (up to 32 Japanese characters), one long-value row, and chains of
// long-value pages (OrderMain.メモ up to 6000 characters).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "jet/base/value.h"

namespace tavi_bench {

// splitmix64: small, fast and the same on every platform, unlike the
// distributions of <random>.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [0, n); n > 0.
  uint32_t Below(uint32_t n);
  // Uniform in [low, high].
  int32_t Between(int32_t low, int32_t high);
  bool Percent(uint32_t p) { return Below(100) < p; }

 private:
  uint64_t state_;
};

// Row counts for a database of `orders` orders: a customer per three orders
// and an item per hundred orders, with at least one customer and 200 items.
struct TaviSizes {
  uint32_t orders = 0;
  uint32_t customers = 0;
  uint32_t items = 0;
};
TaviSizes SizesFor(uint32_t orders);

inline constexpr std::array<std::u16string_view, 10> kMainColumns = {
    u"ID",    u"顧客名",   u"フリガナ", u"郵便番号", u"住所1",
    u"住所2", u"電話番号", u"Email",    u"登録日",   u"備考"};
inline constexpr std::array<std::u16string_view, 5> kItemDataColumns = {
    u"商品コード", u"商品名", u"価格", u"在庫数", u"表示"};
inline constexpr std::array<std::u16string_view, 10> kOrderMainColumns = {
    u"受注番号", u"受注日",   u"顧客ID", u"合計金額",   u"送料",
    u"代引料",   u"支払方法", u"入金日", u"ステータス", u"メモ"};
inline constexpr std::array<std::u16string_view, 7> kOrderSub1Columns = {
    u"ID", u"受注番号", u"送付先名", u"送付先郵便番号", u"送付先住所", u"配送日", u"時間帯"};
inline constexpr std::array<std::u16string_view, 7> kOrderSub2Columns = {
    u"ID", u"受注番号", u"商品コード", u"商品名", u"数量", u"単価", u"オプション"};

using Values = std::vector<jet::Value>;

struct Order {
  Values main;                // OrderMain
  Values delivery;            // OrderSub1
  std::vector<Values> lines;  // OrderSub2, 1 to 9 (5 on average)
};

class TaviRows {
 public:
  // `existing_customers`: customers already in the database (IDs 1..n);
  // orders refer to those and to the new ones, which take the IDs after them.
  TaviRows(uint64_t seed, TaviSizes sizes, uint32_t existing_customers);

  const TaviSizes& sizes() const { return sizes_; }

  Values Customer(uint32_t index) const;  // Main, index < sizes().customers
  Values Item(uint32_t index) const;      // ItemData, index < sizes().items
  Order OrderAt(uint32_t index) const;    // index < sizes().orders

  // 受注番号 of an order: its day as YYYYMMDD, a hyphen and its number within
  // that day, six digits. Orders run in key order.
  std::u16string OrderKey(uint32_t index) const;

 private:
  struct ItemFacts {
    std::u16string code;
    std::u16string name;
    int64_t price_yen = 0;
    int32_t stock = 0;
    bool shown = true;
  };
  Random RandomFor(uint64_t kind, uint32_t index) const;

  uint64_t seed_;
  TaviSizes sizes_;
  uint32_t existing_customers_;
  std::vector<ItemFacts> items_;
  std::vector<uint32_t> day_starts_;  // index of each day's first order
};

// Days since 1899-12-30 plus the time of day, as Jet stores a Date/Time.
jet::DateTime JetDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace tavi_bench
