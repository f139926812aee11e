// Opening: which files open, with which passwords, and what an open reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "db_test_util.h"
#include "jet/database/database_internal.h"
#include "jet/os/env.h"
#include "jet/page/format.h"
#include "jet/page/header.h"
#include "jet/storage/rc4.h"

namespace jet::testing {
namespace {

struct PasswordCase {
  const char* file;
  // No value means that no password was supplied, which is a different case from an empty one; the
  // table below tries both.
  std::optional<std::u16string> given;
  bool opens;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to describe the
// parameter when a case fails.
void PrintTo(const PasswordCase& c, std::ostream* out) {
  *out << c.file << (c.given ? " with \"" + ToUtf8(*c.given) + "\"" : " with no password")
       << (c.opens ? " opens" : " is refused");
}

class PasswordTest : public ::testing::TestWithParam<PasswordCase> {};

// Runs once for each row of the table below. A case that opens must also list its tables, and a
// refused one must fail with kWrongPassword, so a bad path or a damaged file cannot pass for a
// refusal.
TEST_P(PasswordTest, OpensOnlyWithTheRightPassword) {
  const PasswordCase& c = GetParam();
  OpenOptions options;
  options.password = c.given;
  if (c.opens) {
    auto db = Database::Open(Fixture(c.file), options);
    EXPECT_FALSE(db->Tables().empty());
  } else {
    try {
      Database::Open(Fixture(c.file), options);
      FAIL() << "opened";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kWrongPassword) << e.what();
    }
  }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Fixtures, PasswordTest, ::testing::Values(
  PasswordCase{"access/mdb-reader/password/V2000_with-password.mdb", u"password",      true},
  PasswordCase{"access/mdb-reader/password/V2000_with-password.mdb", std::nullopt,     false},
  PasswordCase{"access/mdb-reader/password/V2000_with-password.mdb", u"",              false},
  PasswordCase{"access/mdb-reader/password/V2000_with-password.mdb", u"Password",      false},
  PasswordCase{"access/mdb-reader/password/V2000_with-password.mdb", u"password ",     false},
  PasswordCase{"access/mdb-reader/password/V2003_with-password.mdb", u"password",      true},
  PasswordCase{"access/mdb-reader/password/V2003_with-password.mdb", std::nullopt,     false},
  PasswordCase{"access/mdb-reader/password/V2003_with-password.mdb", u"PASSWORD",      false},
  PasswordCase{"tavi/tavi-v5-password.mdb",                          u"pass;word\"1",  true},
  PasswordCase{"tavi/tavi-v5-password.mdb",                          u"pass;word",     false},
  PasswordCase{"tavi/tavi-v5-password.mdb",                          std::nullopt,     false},
  PasswordCase{"access/mdb-reader/password/V2000_no-password.mdb",   std::nullopt,     true},
  PasswordCase{"access/mdb-reader/password/V2000_no-password.mdb",   u"",              true},
  PasswordCase{"access/mdb-reader/password/V2000_no-password.mdb",   u"anything",      true},
  PasswordCase{"access/mdb-reader/password/V2003_no-password.mdb",   u"password",      true},
  PasswordCase{"access/mdb-reader/password/V1997_no-password.mdb",   u"x",             true},
  PasswordCase{"tavi/tavi-v5.mdb",                                   u"pass;word\"1",  true}),
  [](const ::testing::TestParamInfo<PasswordCase>& c) { return "case" + std::to_string(c.index); });
// clang-format on

TEST(DatabaseOpenTest, PasswordFileReadsLikeItsTwin) {
  OpenOptions options;
  options.password = u"pass;word\"1";
  auto locked = Database::Open(Fixture("tavi/tavi-v5-password.mdb"), options);
  auto plain = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  EXPECT_EQ(locked->header().password, u"pass;word\"1");
  EXPECT_EQ(plain->header().password, u"");
  // Compares row counts only. It shows that the protected file can be read through to its data,
  // not just opened.
  EXPECT_EQ(ReadAllRows(*locked, "Main").size(), ReadAllRows(*plain, "Main").size());
}

TEST(DatabaseOpenTest, HeaderFields) {
  auto jet4 = Database::Open(Fixture("access/V2000/testV2000.mdb"));
  EXPECT_EQ(jet4->header().version, JetVersion::kJet4);
  EXPECT_EQ(PagerOf(*jet4).page_size(), 4096u);
  // The count covers the whole file, header page included: 743 pages of 4096 bytes make 3,043,328
  // bytes.
  EXPECT_EQ(PagerOf(*jet4).page_count(), 743u);
  EXPECT_EQ(jet4->header().code_page, 1252);
  // 1033 is the Windows locale identifier for US English; the Japanese fixture below has 1041.
  EXPECT_EQ(jet4->header().sort_order, (SortOrder{1033, 0}));
  EXPECT_EQ(jet4->header().database_key, 0u);

  auto jet3 = Database::Open(Fixture("access/V1997/testV1997.mdb"));
  EXPECT_TRUE(jet3->header().IsJet3());
  EXPECT_EQ(PagerOf(*jet3).page_size(), 2048u);
  EXPECT_EQ(jet3->header().sort_order.lcid, 1033);

  auto ja = Database::Open(Fixture("access/ja/sort1041-sample.mdb"));
  EXPECT_EQ(ja->header().sort_order.lcid, 1041);
}

TEST(DatabaseOpenTest, ReadsOnlyThePagesItNeeds) {
  // A 743-page file: opening reads page 0 and the catalog (its definition,
  // its page map and its data pages); a table definition adds its own pages.
  auto db = Database::Open(Fixture("access/V2000/testV2000.mdb"));
  // Taken before any further call, so that pages fetched by the lines below cannot be counted as
  // part of the open.
  uint64_t after_open = PagerOf(*db).pages_read();
  TableDef catalog = db->ReadTableDef(kCatalogTdefPage);
  // The catalog costs its definition pages, one page for its page map, and its data pages. The
  // header page is added in the comparison that follows.
  size_t catalog_pages = catalog.tdef_pages.size() + 1 + db->DataPages(catalog).size();
  EXPECT_EQ(after_open, 1 + catalog_pages);
  EXPECT_EQ(PagerOf(*db).pages_read(), after_open);  // all cached

  TableDef table2 = db->ReadTableDef(db->FindTable(u"Table2")->id);
  EXPECT_EQ(table2.tdef_pages, (std::vector<uint32_t>{30, 708}));
  // This definition is spread over pages 30 and 708, and following it costs exactly those two
  // reads.
  EXPECT_EQ(PagerOf(*db).pages_read(), after_open + 2);
  EXPECT_LT(PagerOf(*db).pages_read(), 10u);
}

TEST(DatabaseOpenTest, DecodesPagesOfAnEncodedDatabase) {
  // No fixture has a database key, so make one: set the key in the header
  // and encode every page n >= 1 with RC4 keyed by (key XOR n).
  constexpr uint32_t kKey = 0x1234ABCD;
  std::string path = MutatedCopy("tavi/tavi-v5.mdb", "encoded.mdb", [](std::vector<uint8_t>& b) {
    // The span views the vector's own bytes. It stays valid because the steps below change bytes
    // in place and never resize the vector.
    std::span<uint8_t> page0(b.data(), 4096);
    // Applying the mask twice restores the bytes. The first call uncovers the header so that the
    // key can be written in the clear, and the second covers it again as the reader expects.
    ApplyHeaderMask(page0, JetVersion::kJet4);
    PutU32(b, 0x3E, kKey);
    ApplyHeaderMask(page0, JetVersion::kJet4);
    // Page 0 stays out of the loop because the reader needs its header to learn the key.
    for (uint32_t n = 1; n < b.size() / 4096; ++n) {
      // Each page gets its own key, so it can be decoded without the others. For page 1 the value
      // is 0x1234ABCC, passed to RC4 low byte first as CC AB 34 12.
      uint32_t k = kKey ^ n;
      std::vector<uint8_t> key{static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8),
                               static_cast<uint8_t>(k >> 16), static_cast<uint8_t>(k >> 24)};
      // RC4 XORs the data with a key stream, so the same transform both encodes and decodes.
      Rc4Transform(key, std::span<uint8_t>(b.data() + size_t{n} * 4096, 4096));
    }
  });
  auto encoded = Database::Open(path);
  auto plain = Database::Open(Fixture("tavi/tavi-v5.mdb"));
  EXPECT_EQ(encoded->header().database_key, kKey);
  std::vector<Row> a = ReadAllRows(*encoded, "OrderMain");
  std::vector<Row> b = ReadAllRows(*plain, "OrderMain");
  // Must stop the test on a mismatch, because the loop indexes both lists by the size of the
  // first.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].values, b[i].values);
}

TEST(DatabaseOpenTest, NeverWritesOrCreates) {
  std::string missing = ::testing::TempDir() + "/no-such-database.mdb";
  // Clears a file left by an earlier run, which would make the open succeed. Removing a path with
  // nothing there is not an error.
  os::DefaultEnv().Remove(missing);
  try {
    Database::Open(missing);
    FAIL() << "opened a missing file";
  } catch (const Error& e) {
    EXPECT_EQ(e.kind(), ErrorKind::kFileNotFound);
  }
  EXPECT_FALSE(os::DefaultEnv().Exists(missing));

  // The empty callback changes nothing, so this is an exact copy whose permissions can be altered
  // without touching the fixture.
  std::string copy = MutatedCopy("tavi/tavi-v5.mdb", "read-only-copy.mdb", [](auto&) {});
  std::vector<uint8_t> before = ReadFileBytes(copy);
  namespace fs = std::filesystem;
  // Recorded before the permissions change, which does not affect a file's last write time.
  const fs::file_time_type written_before = fs::last_write_time(copy);
  fs::permissions(copy, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  {
    // The inner scope closes the database before the checks, so anything written on closing would
    // be noticed too.
    auto db = Database::Open(copy);
    for (const CatalogEntry& t : db->Tables())
      db->ScanRows(db->ReadTableDef(t.id), [](const Row&) { return true; });
  }
  // The time would reveal a write that put back identical bytes, which the content comparison
  // below cannot see.
  EXPECT_EQ(fs::last_write_time(copy), written_before);
  EXPECT_EQ(ReadFileBytes(copy), before);
  // Swaps the four characters of ".mdb" for ".ldb", the lock file that Access keeps beside an open
  // database. Reading must not leave one behind.
  EXPECT_FALSE(os::DefaultEnv().Exists(copy.substr(0, copy.size() - 4) + ".ldb"));
}

}  // namespace
}  // namespace jet::testing
