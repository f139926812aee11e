/*
 * Finds the marker columns by reading each probed table's column names and setting flags through
 * member pointers. ProbeMarkerColumns cuts kProbes into groups of neighbours with the same walk
 * number and passes each group to Walk. Probes of one walk must therefore stand side by side and
 * name the same table, since Walk looks up only the first one's.
 */
#include "upgrade/marker_probes.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "schema/error_modes.h"
#include "upgrade/run_names.h"

namespace upgrade {
namespace {

// clang-format off
constexpr std::array<MarkerProbe, 11> kProbes = {{
//   probe walk table         marker             flag
    { 1,  1,  u"OrderMain",  u"のし料",          &ProbeFlags::hasNoshiFee},
    { 2,  2,  u"OrderMain",  u"ReceiptMail",     &ProbeFlags::hasReceiptMail},
    { 3,  3,  u"OrderMain",  u"VoidFlag",        &ProbeFlags::hasVoidFlag},
    { 4,  4,  u"OrderSub1",  u"送付先住所予備1", &ProbeFlags::hasSpareAddress1},
    { 5,  5,  u"OrderSub2",  u"同梱フラグ",      &ProbeFlags::hasBundleFlag},
    { 6,  6,  u"HDS_Master", u"SubCode",         &ProbeFlags::hasSubCode},
    { 7,  7,  u"OrderMain",  u"入金説明",        &ProbeFlags::hasPaymentNote},
    { 8,  8,  u"Master",     u"JNB決済利用",     &ProbeFlags::hasJnbPayment},
    { 9,  8,  u"Master",     u"i_Standard",      &ProbeFlags::hasIStandard},
    {10,  9,  u"OrderMain",  u"Exp_YPP",         &ProbeFlags::hasExpYpp},
    {11, 10,  u"Main",       u"ProxyEmail",      &ProbeFlags::hasProxyEmail},
}};
// clang-format on

// One pass over the columns of `walk`'s probes' table.
void Walk(schema::Catalog& catalog, std::span<const MarkerProbe> walk, ProbeFlags& flags) {
  std::unique_ptr<schema::Table> table = catalog.TableByName(std::u16string(walk.front().table));
  const std::vector<std::unique_ptr<schema::Column>> columns = table->Columns();
  for (const std::unique_ptr<schema::Column>& column : columns) {
    const std::u16string name = column->Name();
    for (const MarkerProbe& probe : walk) {
      if (name == probe.marker) flags.*probe.flag = true;
    }
  }
}

}  // namespace

std::span<const MarkerProbe> MarkerProbes() { return kProbes; }

ProbeFlags ProbeMarkerColumns(schema::AccessContext& access) {
  std::unique_ptr<schema::Catalog> catalog;
  // A failed bind leaves the catalog null; each walk then fails within its own ContinueOnError.
  schema::ContinueOnError(
      [&] { catalog = schema::BindCatalog(access, access.ShortForm(kDatabaseFileName)); });
  ProbeFlags flags;
  const std::span<const MarkerProbe> probes = kProbes;
  for (size_t first = 0; first < probes.size();) {
    // From index 7 (probe 8, walk 8) `end` moves on to 9, because probe 9 has walk 8 too; one pass
    // over Master then serves both markers.
    size_t end = first + 1;
    while (end < probes.size() && probes[end].walk == probes[first].walk) ++end;
    // Walk writes straight into `flags`, so markers found before a failure stay set.
    schema::ContinueOnError(
        [&] { Walk(schema::Existing(catalog), probes.subspan(first, end - first), flags); });
    first = end;
  }
  catalog.reset();
  return flags;
}

}  // namespace upgrade
