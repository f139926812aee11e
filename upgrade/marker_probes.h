// The column probes: which of the eleven marker columns the database has
// already, read through one catalog bound with the short form.
#pragma once

#include <span>
#include <string_view>

#include "schema/connection_setup.h"
#include "upgrade/probe_flags.h"

namespace upgrade {

struct MarkerProbe {
  int number;  // 1 to 11, in run order
  int walk;    // probes of one walk share one pass over the columns
  std::u16string_view table;
  std::u16string_view marker;
  bool ProbeFlags::*flag;
};

std::span<const MarkerProbe> MarkerProbes();

// Continue-on-error. Binds the probe catalog with the short form of the
// connection string, then makes the ten walks in order: look the table up,
// read the name of every one of its columns in the table's order and set a
// probe's flag when a name equals its marker code unit by code unit (letter
// case counts, nothing is trimmed). A walk never stops at a match; one whose
// table cannot be looked up or whose columns cannot be read ends there, and
// the next walk follows. The catalog is released before the flags are
// returned. A catalog that cannot be bound leaves every flag false.
ProbeFlags ProbeMarkerColumns(schema::AccessContext& access);

}  // namespace upgrade
