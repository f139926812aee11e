#!/bin/bash
# The run from a terminal on a database in the Japanese sort order, as real
# processes: tavi-upgrade --yes in a folder holding a copy of it, and the same
# run on another copy taken back to General (1033) first. Judged by the file
# each leaves: the Japanese one passes the engine's full check with every
# index checked and keeps 1041 in every text column, the new ones included;
# and mdb-schema, mdb-export and mdb-reader read the same schema and rows from
# both files. Of the run's own output only the exit status is looked at.
#
#   japanese_sorted_upgrade_e2e.sh --upgrade PROGRAM [--wine-exec WINE_EXEC]
#       --jet JET --change-sort-order PROGRAM --mdb-reader SCRIPT --database FILE
#
# --upgrade            tavi-upgrade, or tavi-upgrade.exe with --wine-exec (the
#                      build's Wine runner; the run then has a prefix of its own)
# --jet                the Linux engine tool
# --change-sort-order  tests/support's change_sort_order of the Linux build
# --mdb-reader         tests/oracle/mdb_reader_dump.mjs
#
# Exits 77 (skipped) when a reader or a Linux tool is missing.
set -u
upgrade="" wine_exec="" jet="" change="" reader="" database=""
while [ $# -gt 0 ]; do
  case "$1" in
    --upgrade) upgrade="$2"; shift 2 ;;
    --wine-exec) wine_exec="$2"; shift 2 ;;
    --jet) jet="$2"; shift 2 ;;
    --change-sort-order) change="$2"; shift 2 ;;
    --mdb-reader) reader="$2"; shift 2 ;;
    --database) database="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -n "$upgrade" ] && [ -n "$jet" ] && [ -n "$change" ] && [ -n "$reader" ] && [ -n "$database" ] ||
  { echo "need --upgrade, --jet, --change-sort-order, --mdb-reader and --database" >&2; exit 2; }
for tool in mdb-schema mdb-export mdb-tables node; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
for program in "$jet" "$change"; do
  [ -x "$program" ] || { echo "SKIP: no Linux program at $program"; exit 77; }
done

upgrade=$(realpath "$upgrade")
scratch=$(mktemp -d)
cleanup() {
  [ -n "$wine_exec" ] && [ -d "$scratch/prefix" ] && WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

mkdir "$scratch/japanese" "$scratch/general"
cp "$database" "$scratch/japanese/TAVIServer.mdb"
cp "$database" "$scratch/general/TAVIServer.mdb"
chmod u+w "$scratch"/*/TAVIServer.mdb
"$change" "$scratch/general/TAVIServer.mdb" 1033 || fail "the General copy could not be made"

run_upgrade() {  # FOLDER
  if [ -n "$wine_exec" ]; then
    (cd "$1" && WINEPREFIX="$scratch/prefix" WINEDEBUG=-all JET_PASSWORD='' \
       "$wine_exec" "$upgrade" --yes </dev/null >"$scratch/run.out" 2>&1)
  else
    (cd "$1" && JET_PASSWORD='' "$upgrade" --yes </dev/null >"$scratch/run.out" 2>&1)
  fi
  status=$?
  [ "$status" -eq 0 ] || fail "the run in $(basename "$1") ended with status $status: $(cat "$scratch/run.out")"
}
run_upgrade "$scratch/japanese"
run_upgrade "$scratch/general"

file="$scratch/japanese/TAVIServer.mdb"
"$jet" verify "$file" >"$scratch/verify.out" 2>&1 || fail "jet verify: $(cat "$scratch/verify.out")"
! grep -q "確認していないインデックスキー" "$scratch/verify.out" || fail "jet verify left indexes unchecked: $(grep "確認していないインデックスキー" "$scratch/verify.out")"
"$jet" schema "$file" >"$scratch/schema.json" || fail "jet schema failed"
grep -q '"name":"ProxyEmail"' "$scratch/schema.json" || fail "the upgrade did not add Main.ProxyEmail"
grep -q '"lcid":1041' "$scratch/schema.json" || fail "no text column in the Japanese sort order"
! grep -q '"lcid":1033' "$scratch/schema.json" || fail "a text column in General after the run"

general="$scratch/general/TAVIServer.mdb"
[ "$(mdb-schema "$file")" = "$(mdb-schema "$general")" ] || fail "mdb-schema reads another schema"
mdb-tables -1 "$file" >"$scratch/tables.txt" || fail "mdb-tables failed"
[ -s "$scratch/tables.txt" ] || fail "mdb-tables lists no table"
while IFS= read -r table; do
  [ "$(mdb-export "$file" "$table")" = "$(mdb-export "$general" "$table")" ] ||
    fail "mdb-export reads other rows of $table"
  [ "$(JET_PASSWORD='' node "$reader" dump "$file" "$table")" = \
    "$(JET_PASSWORD='' node "$reader" dump "$general" "$table")" ] ||
    fail "mdb-reader reads other rows of $table"
done <"$scratch/tables.txt"
grep -qx '2,"着払","2"' <(mdb-export "$file" HDS_Invoice) || fail "HDS_Invoice has no row (2, 着払, 2) after the run"
echo "ok: $(wc -l <"$scratch/tables.txt") tables, $(grep -c ' ok$' "$scratch/verify.out") checked"
