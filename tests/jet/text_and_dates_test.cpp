// Text decoding, name comparison, RC4 and date conversion in isolation.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "jet/base/text.h"
#include "jet/base/value.h"
#include "jet/os/clock.h"
#include "jet/storage/rc4.h"
#include "tests/support/byte_list.h"

namespace jet {
namespace {

using testing::B;

TEST(TextTest, Jet4TextForms) {
  struct Case {
    std::vector<uint8_t> bytes;
    std::u16string text;
  };
  // clang-format off
  const Case cases[] = {
    {B({}),                                         u""},
    {B({0x61, 0x00, 0x62, 0x00}),                   u"ab"},
    {B({0xFF, 0xFE, 0x61, 0x62, 0x63}),             u"abc"},           // compressed
    {B({0xFF, 0xFE, 0xE4, 0x6B}),                   u"äk"},
    {B({0xFF, 0xFE, 0x61, 0x00, 0x22, 0x6F, 0x00, 0x62}), u"a漢b"},     // mixed, toggles
    {B({0xFF, 0xFE, 0x00, 0xFF, 0xFE}),             u"\uFEFF"},        // escaped BOM
    {B({0xFF, 0xFE, 0x00, 0x22}),                   u""},              // cut-off UCS-2 unit
    {B({0x61, 0x00, 0x62}),                         u"a"},             // odd byte ignored
    {B({0x3D, 0xD8, 0x00, 0xDE}),                   u"\U0001F600"},     // surrogate pair
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(DecodeJet4Text(c.bytes), c.text);
}

TEST(TextTest, NamesCompareAsJetDoes) {
  EXPECT_TRUE(NamesEqual(u"OrderMain", u"ORDERmain"));
  EXPECT_FALSE(NamesEqual(u"Ä", u"ä"));  // only ASCII letters fold
  EXPECT_FALSE(NamesEqual(u"ab", u"abc"));
  EXPECT_TRUE(NamesEqual(u"顧客ID", u"顧客id"));
}

TEST(TextTest, Utf8RoundTrip) {
  std::u16string s = u"𠮷田 ｻﾄｳ ～ a";
  EXPECT_EQ(FromUtf8(ToUtf8(s)), s);
  EXPECT_EQ(ToUtf8(u"\xD800"), "\xEF\xBF\xBD");
}

TEST(Rc4Test, KnownVector) {
  // Key "Key", plaintext "Plaintext" -> BB F3 16 E8 D9 40 AF 0A D3.
  std::vector<uint8_t> key{'K', 'e', 'y'};
  std::vector<uint8_t> data{'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'};
  Rc4Transform(key, data);
  EXPECT_EQ(data, B({0xBB, 0xF3, 0x16, 0xE8, 0xD9, 0x40, 0xAF, 0x0A, 0xD3}));
  Rc4Transform(key, data);
  EXPECT_EQ(data, (std::vector<uint8_t>{'P', 'l', 'a', 'i', 'n', 't', 'e', 'x', 't'}));
}

TEST(DateTest, ToCivil) {
  struct Case {
    double days;
    CivilTime civil;
  };
  // clang-format off
  const Case cases[] = {
    {0.0,            {1899, 12, 30, 0, 0, 0}},
    {27293.0,        {1974, 9, 21, 0, 0, 0}},
    {1.5,            {1899, 12, 31, 12, 0, 0}},
    {-1.25,          {1899, 12, 29, 6, 0, 0}},     // time counted forward
    {-1.1,           {1899, 12, 29, 2, 24, 0}},
    {-0.5,           {1899, 12, 30, 12, 0, 0}},
    {-36522.0,       {1800, 1, 1, 0, 0, 0}},
    {60.0,           {1900, 2, 28, 0, 0, 0}},
    {61.0,           {1900, 3, 1, 0, 0, 0}},
    {36585.0,        {2000, 2, 29, 0, 0, 0}},
    {40408.37405092, {2010, 8, 18, 8, 58, 38}},    // rounds to the second
    {1.999999999,    {1900, 1, 1, 0, 0, 0}},       // 24:00 carries over
    {-1.999999999,   {1899, 12, 30, 0, 0, 0}},
    {2958465.999988, {9999, 12, 31, 23, 59, 59}},
    {-657434.0,      {100, 1, 1, 0, 0, 0}},
    {1e300,          {1899, 12, 30, 0, 0, 0}},     // out of range: the epoch
    {NAN,            {1899, 12, 30, 0, 0, 0}},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ToCivil(DateTime{c.days}), c.civil) << c.days;
}

// FromCivil is ToCivil's inverse on whole seconds, negative days included.
TEST(DateTest, FromCivilInvertsToCivil) {
  for (const double days :
       {0.0, 27293.0, 1.5, -1.25, -36522.0, 60.0, 36585.0, 2958465.5, -657434.0}) {
    EXPECT_DOUBLE_EQ(FromCivil(ToCivil(DateTime{days})).days, days) << days;
  }
  EXPECT_EQ(FromCivil({1899, 12, 29, 6, 0, 0}).days, -1.25);
}

TEST(ClockTest, AFixedClockStaysUntilReleased) {
  const DateTime fixed = FromCivil({2024, 2, 29, 13, 45, 10});
  SetClockForTesting(fixed);
  EXPECT_EQ(LocalNow(os::DefaultEnv()), fixed);
  SetClockForTesting(std::nullopt);
  EXPECT_GE(ToCivil(LocalNow(os::DefaultEnv())).y, 2020);  // the real clock again
}

TEST(ValueTest, ColumnTypes) {
  EXPECT_STREQ(ColumnTypeName(ColumnType::kMemo), "MEMO");
  EXPECT_STREQ(ColumnTypeName(static_cast<ColumnType>(0x0D)), "UNKNOWN");
  EXPECT_TRUE(IsKnownColumnType(0x10));
  EXPECT_FALSE(IsKnownColumnType(0x0D));
  EXPECT_FALSE(IsKnownColumnType(0x00));
}

}  // namespace
}  // namespace jet
