#include "jet/table/properties.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "jet/base/error.h"
#include "jet/database/database.h"

namespace jet {
namespace {

std::vector<std::string> AllFixtures() {
  std::vector<std::string> files;
  for (auto& e : std::filesystem::recursive_directory_iterator(TAVI_TEST_DATA_DIR))
    if (e.path().extension() == ".mdb") files.push_back(e.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

std::optional<std::u16string> PasswordFor(const std::string& path) {
  if (path.find("with-password") != std::string::npos) return u"password";
  if (path.find("tavi-v5-password") != std::string::npos) return u"pass;word\"1";
  return std::u16string();
}

// Every property blob Access (and the independent writer of the tavi files)
// stored must come back byte for byte after a parse and a write: a change of
// one property then leaves every other byte of the blob as it was.
TEST(PropertyBlobTest, EveryStoredBlobRoundTrips) {
  size_t blobs = 0;
  for (const std::string& path : AllFixtures()) {
    SCOPED_TRACE(path);
    auto db = Database::Open(path, {.password = PasswordFor(path)});
    TableDef objects = db->ReadTableDef(2);
    const Column* lvprop = objects.FindColumn(u"LvProp");
    ASSERT_NE(lvprop, nullptr);
    size_t at = static_cast<size_t>(lvprop - objects.columns.data());
    db->ScanRows(objects, [&](const Row& row) {
      const auto* bytes = std::get_if<Bytes>(&row.values[at]);
      if (!bytes || bytes->empty()) return true;
      PropertyBlob blob = PropertyBlob::Parse(*bytes);
      EXPECT_EQ(blob.jet3, db->header().IsJet3());
      EXPECT_EQ(blob.Serialize(), *bytes);
      ++blobs;
      return true;
    });
  }
  EXPECT_GT(blobs, 100u);
}

TEST(PropertyBlobTest, ReadsTheColumnPropertiesOfARealTable) {
  auto db = Database::Open(std::string(TAVI_TEST_DATA_DIR) + "/tavi/tavi-v5.mdb");
  TableDef objects = db->ReadTableDef(2);
  size_t name_at = static_cast<size_t>(objects.FindColumn(u"Name") - objects.columns.data());
  size_t prop_at = static_cast<size_t>(objects.FindColumn(u"LvProp") - objects.columns.data());
  std::optional<PropertyBlob> blob;
  db->ScanRows(objects, [&](const Row& row) {
    if (row.values[name_at] == Value(std::u16string(u"OrderMain")))
      blob = PropertyBlob::Parse(std::get<Bytes>(row.values[prop_at]));
    return !blob;
  });
  ASSERT_TRUE(blob);
  // 受注番号 is the required key column; メモ an ordinary memo. Booleans are
  // true when not zero (Access writes 01, other writers FF).
  const Property* key_required = blob->Find(u"受注番号", u"required");
  ASSERT_NE(key_required, nullptr);
  ASSERT_EQ(key_required->data.size(), 1u);
  EXPECT_NE(key_required->data[0], 0);
  const Property* memo_zero = blob->Find(u"メモ", u"AllowZeroLength");
  ASSERT_NE(memo_zero, nullptr);
  ASSERT_EQ(memo_zero->data.size(), 1u);
  EXPECT_NE(memo_zero->data[0], 0);
  const Property* memo_required = blob->Find(u"メモ", u"Required");
  ASSERT_NE(memo_required, nullptr);
  EXPECT_EQ(memo_required->data, Bytes{0});
  EXPECT_EQ(blob->Find(u"メモ", u"NoSuchProperty"), nullptr);
}

TEST(PropertyBlobTest, SetAddsAndReplacesWithoutTouchingOtherProperties) {
  PropertyBlob blob = PropertyBlob::NewJet4();
  blob.SetBool(u"A", u"Required", false);
  blob.SetBool(u"A", u"AllowZeroLength", true);
  blob.SetBool(u"B", u"Required", true);
  blob.SetBool(u"a", u"required", true);  // names match as Jet matches them
  PropertyBlob back = PropertyBlob::Parse(blob.Serialize());
  EXPECT_EQ(back.names.size(), 2u);
  EXPECT_EQ(back.Find(u"A", u"Required")->data, Bytes{1});
  EXPECT_EQ(back.Find(u"A", u"AllowZeroLength")->data, Bytes{1});
  EXPECT_EQ(back.Find(u"B", u"Required")->data, Bytes{1});
  EXPECT_EQ(back.Serialize(), blob.Serialize());
}

TEST(PropertyBlobTest, MalformedBlobsAreReportedAsDamage) {
  const std::vector<Bytes> cases = {
      {'M', 'R'},                                    // too short
      {'X', 'Y', 'Z', 0},                            // unknown signature
      {'M', 'R', '2', 0, 0xFF, 0, 0, 0, 0x80, 0},    // block longer than the blob
      {'M', 'R', '2', 0, 6, 0, 0, 0, 0x80, 0,        // empty name pool, then
       20,  0,   0,   0, 0, 0, 6, 0, 0,    0, 0, 0,  // an object block whose
       8,   0,   1,   1, 5, 0, 0, 0},                // entry names pool index 5
  };
  for (const Bytes& bytes : cases) {
    try {
      PropertyBlob::Parse(bytes);
      ADD_FAILURE() << "accepted a malformed blob of " << bytes.size() << " bytes";
    } catch (const Error& e) {
      EXPECT_EQ(e.kind(), ErrorKind::kDamaged);
    }
  }
}

}  // namespace
}  // namespace jet
