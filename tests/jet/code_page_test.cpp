// Jet 3 text in the Windows code pages, through the engine's own tables. The
// expected characters are those of the published code page charts, so the
// cases check the generated tables rather than repeat them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jet/base/error.h"
#include "jet/base/text.h"
#include "tests/support/byte_list.h"

namespace jet {
namespace {

using testing::B;

struct Case {
  uint16_t code_page;
  std::vector<uint8_t> bytes;
  std::u16string text;
};

TEST(CodePageTest, DecodesAsTheChartsSay) {
  // clang-format off
  const Case cases[] = {
    // single-byte code pages
    {1252, B({'A', 0xE4, 0x80}),               u"Aä€"},
    {1252, B({0x8A, 0x9F}),                    u"ŠŸ"},
    {1252, B({'A', 0x81, 'B'}),                u"A\uFFFDB"},         // undefined, then on
    {1250, B({0xA5, 0xE8}),                    u"Ąč"},
    {1251, B({0xC0, 0xFF, 0xA8}),              u"АяЁ"},
    {1251, B({0x98}),                          u"\uFFFD"},
    {1253, B({0xC1, 0xA2}),                    u"ΑΆ"},
    {1253, B({0xAA, 'x'}),                     u"\uFFFDx"},
    {1254, B({0xD0, 0xFD}),                    u"Ğı"},
    {1255, B({0xE0, 0xA4}),                    u"א₪"},
    {1255, B({0xD9}),                          u"\uFFFD"},
    {1256, B({0xC7, 0x81, 0xFF}),              u"اپے"},
    {1257, B({0xC0, 0xE0}),                    u"Ąą"},
    {1257, B({0xA1}),                          u"\uFFFD"},
    {1258, B({0xC3, 0xD0, 0xFE}),              u"ĂĐ₫"},
    {874,  B({0xA1, 0x80}),                    u"ก€"},
    {874,  B({0xDB}),                          u"\uFFFD"},
    // a letter and a following combining mark become the precomposed letter
    {1258, B({'A', 0xEC, 'B'}),                u"ÁB"},
    {1258, B({0xDA, 0xDE}),                    u"Ṹ"},                // Ú + tilde
    {1258, B({'U', 0xEC, 0xDE}),               u"Ú\u0303"},          // a composed letter stays
    {1258, B({0xCC}),                          u"\u0300"},           // a mark alone
    {1258, B({0x81, 0xCC}),                    u"\uFFFD\u0300"},     // nothing to compose with
    {1255, B({0xF9, 0xCC}),                    u"\uFB49"},           // shin + dagesh
    {1255, B({0xF9, 0xCC, 0xD1}),              u"\uFB2C"},           // ... + shin dot
    // double-byte code pages
    {932,  B({0x82, 0xA0, 0x83, 0x41}),        u"あア"},
    {932,  B({0x93, 0xFA, 0x96, 0x7B, 0x88, 0x9F}), u"日本亜"},
    {932,  B({0xB1, 0xDF}),                    u"ｱﾟ"},               // half-width katakana
    {932,  B({0x81, 0x60, 0x81, 0x5F}),        u"～＼"},
    {932,  B({0x87, 0x40, 0xFA, 0x40}),        u"①ⅰ"},               // NEC and IBM rows
    {932,  B({0x5C, 0x7E}),                    u"\\~"},              // ASCII stays ASCII
    {932,  B({0xA0, 'x'}),                     u"\uFFFDx"},          // undefined byte
    {932,  B({'a', 0x93}),                     u"a\uFFFD"},          // cut-off lead byte
    {932,  B({0x81, 0x20}),                    u"\uFFFD "},          // invalid trail byte
    {932,  B({0x81, 0xB1}),                    u"\uFFFDｱ"},          // ... that is a character
    {932,  B({0x81, 0xE9}),                    u"\uFFFD\uFFFD"},     // ... that is a lead byte
    {936,  B({0xB0, 0xA1, 0xD6, 0xD0, 0x81, 0x40, 0x80}), u"啊中丂€"},
    {936,  B({0xB0}),                          u"\uFFFD"},
    {949,  B({0xB0, 0xA1, 0x81, 0x41, 0xC8, 0xFE, 0xCA, 0xA1}), u"가갂힝伽"},
    {949,  B({0xB0, 0xA1, 0xB0}),              u"가\uFFFD"},
    {949,  B({0xA2, 0xE8, 'A'}),               u"\uFFFD\uFFFDA"},    // E8 41 is no pair either
    {950,  B({0xA4, 0x40, 0xA1, 0x40, 0xA3, 0xE1}), u"一　€"},
    {950,  B({0xA4, 0x20}),                    u"\uFFFD "},
    {950,  B({0xA4, 0x40, 0xA4}),              u"一\uFFFD"},
  };
  // clang-format on
  for (const Case& c : cases)
    EXPECT_EQ(ToUtf8(DecodeCodePage(c.bytes, c.code_page)), ToUtf8(c.text))
        << "code page " << c.code_page;
}

TEST(CodePageTest, AsciiNeedsNoTable) {
  EXPECT_EQ(DecodeCodePage(B({}), 932), u"");
  EXPECT_EQ(DecodeCodePage(B({'I', 'D'}), 437), u"ID");
}

TEST(CodePageTest, CodePageWithoutTableIsRefused) {
  for (uint16_t code_page : {uint16_t{1}, uint16_t{437}, uint16_t{65001}}) {
    try {
      DecodeCodePage(B({'a', 0xE4}), code_page);
      ADD_FAILURE() << "code page " << code_page << " decoded";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kUnsupported);
      EXPECT_NE(std::string(e.what()).find("code page " + std::to_string(code_page)),
                std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
}  // namespace jet
