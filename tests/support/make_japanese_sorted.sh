#!/bin/sh
# Makes tests/data/tavi-1041/ from the old-release databases in tests/data/tavi/:
# each copy is taken to the Japanese sort order (1041) by the engine
# (change_sort_order, tests/support). Before that, the one text of those
# files that no key Access wrote under 1041 shows, the full-width tilde of
# HDS_Time's 14時～16時, becomes an ASCII "~"; one copy also loses its 着払
# rows, as a database that never had them.
#
#   make_japanese_sorted.sh JET CHANGE_SORT_ORDER
#
# JET and CHANGE_SORT_ORDER are the programs of a Linux build. The outputs
# are committed; the build does not run this.
set -eu
jet=$1 change=$2
data=$(cd "$(dirname "$0")/../data" && pwd)
out="$data/tavi-1041"
mkdir -p "$out"

make_copy() {  # SOURCE TARGET [SQL...]
  source=$1 target=$2
  shift 2
  cp "$data/tavi/$source" "$out/$target"
  chmod u+w "$out/$target"
  "$jet" sql "$out/$target" "UPDATE HDS_Time SET time_zone='14時~16時' WHERE time_zone='14時～16時'"
  for statement in "$@"; do "$jet" sql "$out/$target" "$statement"; done
  "$change" "$out/$target" 1041
  "$jet" verify "$out/$target" >/dev/null
}

make_copy tavi-v5.mdb tavi-v5-1041.mdb
make_copy tavi-v5-2003.mdb tavi-v5-2003-1041.mdb
make_copy tavi-v5.mdb tavi-v5-1041-without-cod.mdb "DELETE FROM HDS_Invoice WHERE type='着払'"
ls -l "$out"/*.mdb
