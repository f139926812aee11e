// Value texts of `jet dump` for the cases the fixtures do not hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/dump_format.h"
#include "tools/json_writer.h"

namespace jet_tool {
namespace {

// Renders one value through a JsonWriter of its own, so the returned text is that value alone and
// nothing carries over between cases.
std::string Json(const jet::Value& value) {
  JsonWriter out;
  WriteValue(out, value);
  return out.text();
}

// Magnitude words run from least to most significant, and the value is magnitude / 10^scale:
// {1250, 0, 0} at scale 2 is 12.50.
jet::Numeric Decimal(bool negative, uint8_t scale, std::array<uint32_t, 3> magnitude) {
  jet::Numeric n;
  // Fixed at 28 even for the all-ones magnitude below, whose 29 digits must still be printed in
  // full.
  n.precision = 28;
  n.scale = scale;
  n.negative = negative;
  n.magnitude = magnitude;
  return n;
}

TEST(DumpFormatTest, ValuesAsJson) {
  const struct {
    // The initializer's C++ type picks the alternative held, so the explicit uint8_t, int16_t and
    // int32_t decide which integer case is tested.
    jet::Value value;
    // The exact output, JSON quotes included: integers and finite floats stand bare, while
    // currency, decimals, NaN and infinities are strings. Currency counts ten-thousandths, so
    // -5000 gives -0.5000. A negative zero decimal loses its sign. A GUID's first three groups are
    // stored low byte first, so 6a 27 39 8e prints as 8E39276A.
    const char* json;
  } cases[] = {
      {std::monostate{}, "null"},
      {true, "true"},
      {uint8_t{255}, "255"},
      {int16_t{-32768}, "-32768"},
      {int32_t{-2147483647 - 1}, "-2147483648"},
      {jet::Currency{-5000}, R"("-0.5000")"},
      {jet::Currency{12345000}, R"("1234.5000")"},
      {jet::Currency{std::numeric_limits<int64_t>::min()}, R"("-922337203685477.5808")"},
      {1.1f, "1.1"},  // shortest text of the float, not of its double widening
      {0.1, "0.1"},
      {std::numeric_limits<double>::quiet_NaN(), R"("NaN")"},
      {-std::numeric_limits<float>::infinity(), R"("-Infinity")"},
      {jet::DateTime{0}, R"("1899-12-30 00:00:00")"},
      {jet::DateTime{-1.25}, R"("1899-12-29 06:00:00")"},
      {jet::DateTime{40000.5 + 0.4 / 86400}, R"("2009-07-06 12:00:00")"},
      {jet::DateTime{1e300}, "1e+300"},  // no date of the years 100..9999
      {Decimal(false, 2, {1250, 0, 0}), R"("12.50")"},
      {Decimal(true, 4, {5, 0, 0}), R"("-0.0005")"},
      {Decimal(true, 0, {0, 0, 0}), R"("0")"},
      {Decimal(false, 0, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}),
       R"("79228162514264337593543950335")"},
      {jet::Guid{{0x6a, 0x27, 0x39, 0x8e, 0xa8, 0xbc, 0xc4, 0x4a, 0x89, 0x1e, 0x49, 0x91, 0x1d,
                  0x84, 0x38, 0xdd}},
       R"("{8E39276A-BCA8-4AC4-891E-49911D8438DD}")"},
      {jet::Bytes{0x00, 0xAB, 0xFF}, R"("00abff")"},
      {std::u16string(u"a\"b\\c\n\x01"), R"("a\"b\\c\n\u0001")"},
      // Escapes past the first eight bytes, inside a word and at its last byte.
      {std::u16string(u"01234567\"9abcdef\x1f"), R"("01234567\"9abcdef\u001f")"},
      {std::u16string(u"\u3042\u3044\u3046\\xyz"),
       "\"\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\\\\xyz\""},
      {std::u16string(u"longer than eight bytes, nothing to escape"),
       R"("longer than eight bytes, nothing to escape")"},
      {jet::DateTime{-657434}, R"("0100-01-01 00:00:00")"},
      {jet::DateTime{2958465.5}, R"("9999-12-31 12:00:00")"},
      {std::u16string(u"\U00020BB7"), "\"\xF0\xA0\xAE\xB7\""},
      {std::u16string(1, char16_t{0xD800}), "\"\xEF\xBF\xBD\""},  // a lone surrogate
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every failing case.
  for (const auto& c : cases) EXPECT_EQ(Json(c.value), c.json) << c.json;
}

}  // namespace
}  // namespace jet_tool
