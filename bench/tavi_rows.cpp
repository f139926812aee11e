/*
 * Computes customers, items and orders from a seed instead of storing them: a row's random stream
 * depends on the seed, the kind of row and its index, so rows can be asked for in any order. The
 * TaviRows constructor prepares the two things that orders share, the item facts and the first
 * order index of each day. OrderAt() draws on both to build a main row, a delivery and lines under
 * one key. Values come out in a fixed column order that the caller maps to the table. Adding,
 * dropping or moving a draw changes the later values of that row.
 */
#include "bench/tavi_rows.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace tavi_bench {
namespace {

using jet::Currency;
using jet::Value;

// Streams of the seed, one per kind of row, so that adding a value to one
// table does not shift the values of another.
enum Kind : uint64_t { kCustomerKind = 1, kItemKind, kOrderKind, kDayKind };

// The finishing step of SplitMix64. Each shift-xor and each odd multiplication can be undone, so
// different inputs never give the same output.
uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Takes one draw whatever the list's length, but a longer or shorter list changes which entry that
// draw selects.
template <typename T, size_t N>
const T& Pick(Random& random, const std::array<T, N>& list) {
  return list[random.Below(static_cast<uint32_t>(N))];
}

// Pads with zeros on the left and drops digits that do not fit: Digits(7, 3) is "007",
// Digits(1234, 3) is "234".
std::u16string Digits(uint32_t value, int width) {
  std::u16string out(static_cast<size_t>(width), u'0');
  for (int i = width - 1; i >= 0 && value > 0; --i, value /= 10) {
    out[static_cast<size_t>(i)] = static_cast<char16_t>(u'0' + value % 10);
  }
  return out;
}

// The loop body runs before the test, so 0 gives "0" and not an empty string.
std::u16string Number(uint32_t value) {
  std::u16string out;
  do {
    out.insert(out.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value > 0);
  return out;
}

// Currency counts ten-thousandths, so 300 yen is stored as 3000000.
Currency Yen(int64_t yen) { return Currency{yen * 10000}; }

// One name, surname or given, in four spellings that must agree: a customer's name, kana and mail
// address are taken from the same entry.
struct Person {
  std::u16string_view kanji;
  std::u16string_view kana;
  std::u16string_view half_width_kana;
  std::u16string_view romaji;
};

// 𠮷 (U+20BB7) is a surrogate pair; 髙, 﨑 (U+FA11), 邊 and 齋 are kanji
// outside the common sets.
constexpr std::array<Person, 30> kSurnames = {{
    {u"佐藤", u"サトウ", u"ｻﾄｳ", u"sato"},
    {u"鈴木", u"スズキ", u"ｽｽﾞｷ", u"suzuki"},
    {u"高橋", u"タカハシ", u"ﾀｶﾊｼ", u"takahashi"},
    {u"田中", u"タナカ", u"ﾀﾅｶ", u"tanaka"},
    {u"伊藤", u"イトウ", u"ｲﾄｳ", u"ito"},
    {u"渡辺", u"ワタナベ", u"ﾜﾀﾅﾍﾞ", u"watanabe"},
    {u"山本", u"ヤマモト", u"ﾔﾏﾓﾄ", u"yamamoto"},
    {u"中村", u"ナカムラ", u"ﾅｶﾑﾗ", u"nakamura"},
    {u"小林", u"コバヤシ", u"ｺﾊﾞﾔｼ", u"kobayashi"},
    {u"加藤", u"カトウ", u"ｶﾄｳ", u"kato"},
    {u"吉田", u"ヨシダ", u"ﾖｼﾀﾞ", u"yoshida"},
    {u"山田", u"ヤマダ", u"ﾔﾏﾀﾞ", u"yamada"},
    {u"佐々木", u"ササキ", u"ｻｻｷ", u"sasaki"},
    {u"山口", u"ヤマグチ", u"ﾔﾏｸﾞﾁ", u"yamaguchi"},
    {u"松本", u"マツモト", u"ﾏﾂﾓﾄ", u"matsumoto"},
    {u"井上", u"イノウエ", u"ｲﾉｳｴ", u"inoue"},
    {u"木村", u"キムラ", u"ｷﾑﾗ", u"kimura"},
    {u"林", u"ハヤシ", u"ﾊﾔｼ", u"hayashi"},
    {u"清水", u"シミズ", u"ｼﾐｽﾞ", u"shimizu"},
    {u"池田", u"イケダ", u"ｲｹﾀﾞ", u"ikeda"},
    {u"橋本", u"ハシモト", u"ﾊｼﾓﾄ", u"hashimoto"},
    {u"阿部", u"アベ", u"ｱﾍﾞ", u"abe"},
    {u"森", u"モリ", u"ﾓﾘ", u"mori"},
    {u"坂本", u"サカモト", u"ｻｶﾓﾄ", u"sakamoto"},
    {u"岡田", u"オカダ", u"ｵｶﾀﾞ", u"okada"},
    {u"髙橋", u"タカハシ", u"ﾀｶﾊｼ", u"takahashi"},
    {u"山﨑", u"ヤマザキ", u"ﾔﾏｻﾞｷ", u"yamazaki"},
    {u"渡邊", u"ワタナベ", u"ﾜﾀﾅﾍﾞ", u"watanabe"},
    {u"齋藤", u"サイトウ", u"ｻｲﾄｳ", u"saito"},
    {u"𠮷田", u"ヨシダ", u"ﾖｼﾀﾞ", u"yoshida"},
}};

// Drawn independently of the surname, so there are 30 x 20 = 600 pairs and large files repeat
// names.
constexpr std::array<Person, 20> kGivenNames = {{
    {u"健太", u"ケンタ", u"ｹﾝﾀ", u"kenta"},
    {u"愛", u"アイ", u"ｱｲ", u"ai"},
    {u"浩二", u"コウジ", u"ｺｳｼﾞ", u"koji"},
    {u"明美", u"アケミ", u"ｱｹﾐ", u"akemi"},
    {u"翔太", u"ショウタ", u"ｼｮｳﾀ", u"shota"},
    {u"太郎", u"タロウ", u"ﾀﾛｳ", u"taro"},
    {u"大輔", u"ダイスケ", u"ﾀﾞｲｽｹ", u"daisuke"},
    {u"悠斗", u"ユウト", u"ﾕｳﾄ", u"yuto"},
    {u"花子", u"ハナコ", u"ﾊﾅｺ", u"hanako"},
    {u"一郎", u"イチロウ", u"ｲﾁﾛｳ", u"ichiro"},
    {u"美咲", u"ミサキ", u"ﾐｻｷ", u"misaki"},
    {u"陽菜", u"ヒナ", u"ﾋﾅ", u"hina"},
    {u"蓮", u"レン", u"ﾚﾝ", u"ren"},
    {u"結衣", u"ユイ", u"ﾕｲ", u"yui"},
    {u"直樹", u"ナオキ", u"ﾅｵｷ", u"naoki"},
    {u"由美子", u"ユミコ", u"ﾕﾐｺ", u"yumiko"},
    {u"誠", u"マコト", u"ﾏｺﾄ", u"makoto"},
    {u"恵", u"メグミ", u"ﾒｸﾞﾐ", u"megumi"},
    {u"拓也", u"タクヤ", u"ﾀｸﾔ", u"takuya"},
    {u"さくら", u"サクラ", u"ｻｸﾗ", u"sakura"},
}};

// City, postal prefix and area code stay together so that a customer's address, postal code and
// landline agree. The prefix is a number without its leading zero: 60 stands for "060", which
// Postal() restores.
struct Place {
  std::u16string_view prefecture_and_city;
  uint32_t postal_prefix;  // first three digits
  std::u16string_view phone_area;
};

constexpr std::array<Place, 16> kPlaces = {{
    {u"北海道札幌市中央区", 60, u"011"},
    {u"北海道旭川市", 70, u"0166"},
    {u"宮城県仙台市青葉区", 980, u"022"},
    {u"東京都千代田区", 100, u"03"},
    {u"東京都世田谷区", 154, u"03"},
    {u"神奈川県横浜市港北区", 222, u"045"},
    {u"埼玉県さいたま市大宮区", 330, u"048"},
    {u"愛知県名古屋市中区", 460, u"052"},
    {u"京都府京都市左京区", 606, u"075"},
    {u"大阪府大阪市北区", 530, u"06"},
    {u"兵庫県神戸市中央区", 650, u"078"},
    {u"広島県広島市中区", 730, u"082"},
    {u"石川県金沢市", 920, u"076"},
    {u"福岡県北九州市小倉北区", 802, u"093"},
    {u"長野県松本市", 390, u"0263"},
    {u"沖縄県那覇市", 900, u"098"},
}};

// Combined with any place, so the resulting addresses are made up.
constexpr std::array<std::u16string_view, 14> kTowns = {
    u"東雲", u"大手町", u"港南", u"青葉台", u"日之出町", u"若葉", u"松が丘",
    u"桜台", u"本町",   u"栄町", u"緑が丘", u"旭町",     u"花園", u"元町"};
constexpr std::array<std::u16string_view, 8> kBuildings = {
    u"コーポ若葉", u"メゾン桜",   u"ハイム白樺",   u"パークサイド",
    u"ハイツ緑",   u"サンハイツ", u"グランドール", u"ヴィラ朝日"};
constexpr std::array<std::u16string_view, 4> kMailDomains = {u"example.jp", u"example.ne.jp",
                                                             u"example.com", u"example.co.jp"};
constexpr std::array<std::u16string_view, 8> kCustomerNotes = {u"海外在住の家族へ贈答あり。",
                                                               u"電話は夕方以降希望。",
                                                               u"法人のお客様。請求書払い。",
                                                               u"リピーター",
                                                               u"DM不要",
                                                               u"ギフト利用が多い。",
                                                               u"メール連絡を希望。",
                                                               u"住所変更あり（旧住所に注意）。"};

constexpr std::array<std::u16string_view, 5> kItemPrefixes = {u"SWT", u"TEA", u"GDS", u"FOD",
                                                              u"DRK"};
constexpr std::array<std::u16string_view, 10> kOrigins = {
    u"沖縄県産",   u"信州",     u"宇治",     u"讃岐", u"南部",
    u"鹿児島県産", u"静岡県産", u"北海道産", u"京都", u"紀州"};
constexpr std::array<std::u16string_view, 12> kProducts = {
    u"梅干し", u"手焼き煎餅", u"羊羹", u"いちごジャム", u"ゆず胡椒", u"ほうじ茶",
    u"米味噌", u"緑茶",       u"昆布", u"黒糖",         u"干し椎茸", u"ちりめん山椒"};
constexpr std::array<std::u16string_view, 8> kPackings = {
    u"500g", u"1.8L",         u"6本セット",  u"10枚入",
    u"300g", u"ギフト箱入り", u"詰め合わせ", u"お試しセット"};

// OrderAt() compares against the text of the cash-on-delivery entry, so a change of wording here
// must be made there too.
constexpr std::array<std::u16string_view, 5> kPayments = {u"銀行振込", u"郵便振替", u"コンビニ決済",
                                                          u"代金引換", u"クレジットカード"};
constexpr std::array<std::u16string_view, 7> kTimeSlots = {
    u"指定なし",   u"午前中",     u"12時～14時", u"14時～16時",
    u"16時～18時", u"18時～20時", u"19時～21時"};
// Every character is a single UTF-16 code unit. JapaneseText() cuts at an arbitrary unit and
// relies on this not to split a surrogate pair.
constexpr std::array<std::u16string_view, 16> kMemoSentences = {
    u"前回購入品と同じもの",
    u"お客様より在庫の問い合わせあり。",
    u"＃再送分、前回不在返送。",
    u"熨斗「御歳暮」、名入れあり。",
    u"配送業者からの連絡待ち。",
    u"不在時は宅配ボックスへ。",
    u"請求書払い",
    u"メール便不可、宅配便で発送。",
    u"同梱不可のため別送。",
    u"領収書同封。宛名は会社名で。",
    u"到着日時の変更依頼あり（電話）。",
    u"ギフト用、金額のわかるものは入れない。",
    u"商品到着後にレビュー記入予定とのこと。",
    u"前回の配送で箱に傷あり、梱包に注意。",
    u"キャンセル待ちの商品あり。入荷次第連絡。",
    u"お届け先が勤務先のため平日午前指定。"};
constexpr std::array<std::u16string_view, 6> kAsciiWords = {
    u"Order ", u"note: ", u"gift wrap ", u"deliver after 18:00, ", u"invoice #", u"OK. "};
// Single code units here as well, since LineOptions() may cut a run in the middle of an entry.
constexpr std::array<std::u16string_view, 14> kOptions = {
    u"ギフト包装",           u"メッセージカード：", u"名入れ：",     u"ラッピング：赤",
    u"のし：内祝",           u"のし：御中元",       u"のし：御歳暮", u"熨斗紙：外のし",
    u"手提げ袋 1枚",         u"カラー：紺",         u"サイズ：L",    u"保冷剤あり",
    u"英字表記：Thank you!", u"カラー：生成り"};

// Prefix 60 with a draw of 42 gives "060-0042".
std::u16string Postal(Random& random, uint32_t prefix) {
  return Digits(prefix, 3) + u"-" + Digits(random.Below(10000), 4);
}

// The + 1 on each draw keeps block and house numbers from being 0.
std::u16string Address(Random& random, const Place& place) {
  return std::u16string(place.prefecture_and_city) + std::u16string(Pick(random, kTowns)) +
         Number(random.Below(9) + 1) + u"丁目" + Number(random.Below(30) + 1) + u"番" +
         Number(random.Below(20) + 1) + u"号";
}

// Floor without padding, then a two-digit room: floor 3 and room 5 give "305".
std::u16string Building(Random& random) {
  return std::u16string(Pick(random, kBuildings)) + u" " + Number(random.Below(14) + 1) +
         Digits(random.Below(12) + 1, 2) + u"号室";
}

// Half the numbers are mobile ones starting 070, 080 or 090, which ignore the place; the rest use
// its area code.
std::u16string Phone(Random& random, const Place& place) {
  if (random.Percent(50)) {
    return u"0" + Number(static_cast<uint32_t>(random.Between(7, 9))) + u"0-" +
           Digits(random.Below(10000), 4) + u"-" + Digits(random.Below(10000), 4);
  }
  // Landlines have ten digits in all, the last four drawn separately. Area "03" leaves 10 - 2 - 4
  // = 4 digits, so a draw below 1000 is padded with a zero; "0263" leaves 2, and Digits() keeps
  // the last two of the draw.
  const int local_width = 10 - static_cast<int>(place.phone_area.size()) - 4;
  return std::u16string(place.phone_area) + u"-" + Digits(random.Below(1000), local_width) + u"-" +
         Digits(random.Below(10000), 4);
}

// Japanese sentences, with a CRLF line break after some of them, until the
// text holds at least `chars` code units; cut to exactly that length.
std::u16string JapaneseText(Random& random, size_t chars) {
  std::u16string text;
  while (text.size() < chars) {
    text += Pick(random, kMemoSentences);
    if (random.Percent(25)) text += u"\r\n";
  }
  text.resize(chars);
  // The cut can fall between CR and LF. Replacing the stray CR keeps the length exact and leaves
  // no half line break.
  if (!text.empty() && text.back() == u'\r') text.back() = u'。';
  return text;
}

// Same scheme as JapaneseText() but pure ASCII, with a number after about three words in ten; the
// last word or number may be cut short.
std::u16string AsciiText(Random& random, size_t chars) {
  std::u16string text;
  while (text.size() < chars) {
    text += Pick(random, kAsciiWords);
    if (random.Percent(30)) text += Number(random.Below(100000));
  }
  text.resize(chars);
  return text;
}

// OrderMain.メモ: mostly NULL or a phrase or two, often a longer note kept in
// one long-value row, and about one order in 20 with a note too long for
// one page.
Value OrderMemo(Random& random) {
  // Out of 1000: 380 NULL, 40 empty, 320 with one to three phrases, 210 of 100 to 2000 characters,
  // 40 of 2100 to 6000, and 10 in ASCII. NULL and the empty string are kept apart on purpose as
  // different stored values.
  const uint32_t roll = random.Below(1000);
  if (roll < 380) return Value{};
  if (roll < 420) return std::u16string();
  if (roll < 740) {
    std::u16string text;
    const uint32_t sentences = random.Below(3) + 1;
    for (uint32_t i = 0; i < sentences; ++i) text += Pick(random, kMemoSentences);
    return text;
  }
  if (roll < 950) return JapaneseText(random, static_cast<size_t>(random.Between(100, 2000)));
  if (roll < 990) return JapaneseText(random, static_cast<size_t>(random.Between(2100, 6000)));
  return AsciiText(random, static_cast<size_t>(random.Between(1500, 6000)));
}

// OrderSub2.オプション: NULL, empty, one short option kept inside the row,
// or a run of options long enough for a long-value page, never longer than
// 255 characters (so that the column can become a Text(255)).
Value LineOptions(Random& random) {
  // Out of 100: 30 NULL, 10 empty, 25 with one option, 35 with a run of 3 to 30.
  const uint32_t roll = random.Below(100);
  if (roll < 30) return Value{};
  if (roll < 40) return std::u16string();
  if (roll < 65) return std::u16string(Pick(random, kOptions));
  std::u16string text;
  const uint32_t options = random.Below(28) + 3;
  for (uint32_t i = 0; i < options; ++i) text += Pick(random, kOptions);
  // Thirty options can pass the column limit, so the run is cut at 255 code units.
  if (text.size() > 255) text.resize(255);
  return text;
}

// Days since 1899-12-30 of a date.
double DayNumber(int year, int month, int day) { return JetDate(year, month, day).days; }

}  // namespace

// The state advances by an odd constant, so it passes through all 2^64 values before one returns;
// Mix() turns that regular sequence into scattered output.
uint64_t Random::Next() {
  state_ += 0x9E3779B97F4A7C15ull;
  return Mix(state_);
}

// Scales the upper 32 bits of a draw to the range instead of taking a remainder: an upper half of
// 0x80000000 with n = 10 gives 5. The result stays below n, and n = 0 gives 0. One draw is used in
// every case.
uint32_t Random::Below(uint32_t n) {
  return static_cast<uint32_t>(((Next() >> 32) * static_cast<uint64_t>(n)) >> 32);
}

// Both ends are included: Between(7, 9) adds 0, 1 or 2 to 7. `high` must not be below `low`.
int32_t Random::Between(int32_t low, int32_t high) {
  return low + static_cast<int32_t>(Below(static_cast<uint32_t>(high - low + 1)));
}

// The minimums keep small files usable: 90 orders get 30 customers and 200 items, 30000 orders get
// 10000 and 300. Even 0 orders leave the item list non-empty, which OrderAt() needs for its picks.
TaviSizes SizesFor(uint32_t orders) {
  return TaviSizes{.orders = orders,
                   .customers = std::max<uint32_t>(1, orders / 3),
                   .items = std::max<uint32_t>(200, orders / 100)};
}

jet::DateTime JetDate(int year, int month, int day, int hour, int minute, int second) {
  return jet::FromCivil({year, month, day, hour, minute, second});
}

// Items are built in full here because order lines copy their code, name and price; customers and
// orders are computed on request.
TaviRows::TaviRows(uint64_t seed, TaviSizes sizes, uint32_t existing_customers)
    : seed_(seed), sizes_(sizes), existing_customers_(existing_customers) {
  items_.reserve(sizes.items);
  for (uint32_t i = 0; i < sizes.items; ++i) {
    Random random = RandomFor(kItemKind, i);
    ItemFacts item;
    // The running number makes the code unique whatever the prefix: item 0 ends in 100001. Six
    // digits hold it up to index 899998.
    item.code = std::u16string(Pick(random, kItemPrefixes)) + u"-" + Digits(100001 + i, 6);
    item.name = std::u16string(Pick(random, kOrigins)) + u" " +
                std::u16string(Pick(random, kProducts)) + u" " +
                std::u16string(Pick(random, kPackings));
    // Prices are multiples of ten, from 300 to 10000 yen.
    item.price_yen = random.Between(30, 1000) * 10;
    item.stock = static_cast<int32_t>(random.Below(501));
    item.shown = random.Percent(80);
    items_.push_back(std::move(item));
  }
  // Days run from 2012-01-04, each with 20 to 100 orders.
  uint32_t placed = 0;
  // day_starts_[d] becomes the index of the first order of day d. With 50 orders and a first day
  // of 37 it holds {0, 37}. Each day gets at least one order, so the list rises strictly, as the
  // binary searches below require; with no orders it stays empty.
  for (uint32_t day = 0; placed < sizes.orders; ++day) {
    Random random = RandomFor(kDayKind, day);
    day_starts_.push_back(placed);
    // The last day takes what is left, which may be fewer than 20.
    placed += std::min<uint32_t>(random.Below(81) + 20, sizes.orders - placed);
  }
}

// The kind fills the upper 32 bits and the index the lower, so no two rows share an input. Mixing
// before the xor with the seed keeps neighbouring rows and neighbouring seeds from giving related
// streams.
Random TaviRows::RandomFor(uint64_t kind, uint32_t index) const {
  return Random(Mix(seed_ ^ Mix(kind << 32 | index)));
}

// Date, then the order's number within that day, starting at 1. `index` must be below the order
// count.
std::u16string TaviRows::OrderKey(uint32_t index) const {
  // Finds the first day that starts after `index`; the one before it holds the order. With starts
  // {0, 37, 90}, index 40 falls on day 1 as number 40 - 37 + 1 = 4, giving "20120105-000004".
  // Fixed widths make keys sort in index order.
  const auto next = std::upper_bound(day_starts_.begin(), day_starts_.end(), index);
  const auto day = static_cast<uint32_t>(next - day_starts_.begin() - 1);
  const uint32_t number = index - day_starts_[day] + 1;
  const jet::CivilTime date = jet::ToCivil(jet::DateTime{DayNumber(2012, 1, 4) + day});
  return Digits(static_cast<uint32_t>(date.y), 4) + Digits(static_cast<uint32_t>(date.mo), 2) +
         Digits(static_cast<uint32_t>(date.d), 2) + u"-" + Digits(number, 6);
}

// Optional columns mix NULL, empty and filled values, each decided by a roll of its own.
Values TaviRows::Customer(uint32_t index) const {
  Random random = RandomFor(kCustomerKind, index);
  const Person& surname = Pick(random, kSurnames);
  const Person& given = Pick(random, kGivenNames);
  const Place& place = Pick(random, kPlaces);
  std::u16string name = std::u16string(surname.kanji) + u" " + std::u16string(given.kanji);
  // Three in a hundred customers have half-width kana, in both parts of the name.
  std::u16string kana =
      random.Percent(3)
          ? std::u16string(surname.half_width_kana) + u" " + std::u16string(given.half_width_kana)
          : std::u16string(surname.kana) + u" " + std::u16string(given.kana);
  Value address2;
  // 45% NULL, 10% empty, 45% a building with a room.
  if (const uint32_t roll = random.Below(100); roll >= 45) {
    address2 = roll < 55 ? std::u16string() : Building(random);
  }
  Value email;
  if (const uint32_t roll = random.Below(100); roll >= 20) {
    email = roll < 25
                ? std::u16string()
                : std::u16string(given.romaji) + u"." + std::u16string(surname.romaji) +
                      Number(random.Below(100)) + u"@" + std::u16string(Pick(random, kMailDomains));
  }
  Value note;
  // 70% NULL, 4% empty, 23% a stock phrase, 3% a text of 200 to 900 characters.
  if (const uint32_t roll = random.Below(100); roll >= 70) {
    note = roll < 74   ? std::u16string()
           : roll < 97 ? std::u16string(Pick(random, kCustomerNotes))
                       : JapaneseText(random, static_cast<size_t>(random.Between(200, 900)));
  }
  // Days stop at 28 so that any month is valid, and years at 2011 so that registration precedes
  // the first order day.
  const jet::DateTime registered =
      JetDate(random.Between(2005, 2011), random.Between(1, 12), random.Between(1, 28),
              random.Between(0, 23), random.Between(0, 59), random.Between(0, 59));
  // A braced list is evaluated left to right, so the draws for postal code, address and phone
  // follow the column order; moving one changes the values. The first column is left without a
  // value.
  return Values{Value{},
                std::move(name),
                std::move(kana),
                Postal(random, place.postal_prefix),
                Address(random, place),
                std::move(address2),
                Phone(random, place),
                std::move(email),
                registered,
                std::move(note)};
}

// Makes no draws: it returns the stored facts, so the item row agrees with the lines that copied
// them. `index` must be below the item count.
Values TaviRows::Item(uint32_t index) const {
  const ItemFacts& item = items_[index];
  return Values{item.code, item.name, Yen(item.price_yen), item.stock, item.shown};
}

// Main row, delivery and lines carry the same key, which ties them together.
Order TaviRows::OrderAt(uint32_t index) const {
  Random random = RandomFor(kOrderKind, index);
  const std::u16string key = OrderKey(index);
  // Repeats the search in OrderKey() because the day is needed here as a number, to which times
  // and later dates are added.
  const auto next = std::upper_bound(day_starts_.begin(), day_starts_.end(), index);
  const double day = DayNumber(2012, 1, 4) + static_cast<double>(next - day_starts_.begin() - 1);
  // A whole minute from 9:00 to 23:59 as a fraction of a day: minute 720 is 43200 / 86400 = 0.5,
  // noon.
  const double ordered_at = day + (random.Between(9 * 60, 23 * 60 + 59) * 60) / 86400.0;

  Order order;
  const uint32_t line_count = random.Below(9) + 1;
  int64_t total = 0;
  for (uint32_t i = 0; i < line_count; ++i) {
    // Picks are independent, so an order may list the same item twice.
    const ItemFacts& item = items_[random.Below(sizes_.items)];
    const int32_t quantity = random.Between(1, 10);
    total += item.price_yen * quantity;
    order.lines.push_back(Values{Value{}, key, item.code, item.name, quantity, Yen(item.price_yen),
                                 LineOptions(random)});
  }

  const std::u16string_view payment = Pick(random, kPayments);
  const int64_t shipping = std::array<int64_t, 4>{0, 500, 700, 1000}[random.Below(4)];
  // The fee depends on the goods alone, before shipping: goods of 9800 yen pay 300, so with 500
  // shipping the order total is 10600. From 10000 yen on the fee is 400.
  const int64_t cash_on_delivery = payment == u"代金引換" ? (total < 10000 ? 300 : 400) : 0;
  Value paid;
  // Cash-on-delivery orders keep a NULL payment date. Of the others, three in four were paid 0 to
  // 10 days after the order day.
  if (payment != u"代金引換" && random.Percent(75))
    paid = jet::DateTime{day + random.Between(0, 10)};
  // IDs start at 1 and cover the template's customers as well as the added ones.
  const auto customer_id =
      static_cast<int32_t>(random.Below(existing_customers_ + sizes_.customers) + 1);
  // In 2% of orders the payment method is stored as NULL, while fee and payment date still follow
  // the method drawn.
  order.main = Values{key,
                      jet::DateTime{ordered_at},
                      customer_id,
                      Yen(total + shipping + cash_on_delivery),
                      Yen(shipping),
                      Yen(cash_on_delivery),
                      random.Percent(2) ? Value{} : Value{std::u16string(payment)},
                      std::move(paid),
                      static_cast<uint8_t>(random.Below(6)),
                      OrderMemo(random)};

  // The recipient is drawn afresh and need not be the customer who ordered.
  const Person& surname = Pick(random, kSurnames);
  const Person& given = Pick(random, kGivenNames);
  const Place& place = Pick(random, kPlaces);
  std::u16string address = Address(random, place);
  // The building is appended to the address itself, unlike a customer's, which has its own column.
  if (random.Percent(40)) address += u" " + Building(random);
  Value delivery_day;
  // Two to seven days after the order day, or NULL; the time slot is drawn independently, so
  // either can occur without the other.
  if (random.Percent(60)) delivery_day = jet::DateTime{day + random.Between(2, 7)};
  Value slot;
  if (random.Percent(92)) slot = std::u16string(Pick(random, kTimeSlots));
  order.delivery = Values{Value{},
                          key,
                          std::u16string(surname.kanji) + u" " + std::u16string(given.kanji) +
                              (random.Percent(50) ? u" 様" : u""),
                          Postal(random, place.postal_prefix),
                          std::move(address),
                          std::move(delivery_day),
                          std::move(slot)};
  return order;
}

}  // namespace tavi_bench
