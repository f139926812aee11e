#!/usr/bin/env bash
# tavi-upgrade.exe under Wine, judged by its exit status and by the file it
# leaves, which the Linux jet reads: --check before and after, a complete run, a run that cannot make
# one change (a value too long for the column's new type) and the run that
# completes it once the value is shortened, and runs that cannot change the
# database at all, which leave it byte for byte as it was. The result of
# each complete run must be that of the Linux tavi-upgrade on the same file.
#
# usage: tavi_upgrade_exe_test.sh TAVI_UPGRADE_EXE LINUX_TAVI_UPGRADE LINUX_JET DATA_DIR WINE_EXEC
set -uo pipefail

exe=$(realpath "$1") linux_upgrade=$(realpath "$2") linux_jet=$(realpath "$3")
data=$(realpath "$4") wine_exec=$(realpath "$5")
for tool in "$linux_upgrade" "$linux_jet"; do
  if [ ! -x "$tool" ]; then
    echo "no Linux program at $tool: build the default preset first" >&2
    exit 1
  fi
done

. "$(dirname "$0")/wine_test_setup.sh"

# Runs tavi-upgrade.exe in folder $1 and prints its exit status.
win_run() {
  (cd "$1" && JET_PASSWORD='' "$wine_exec" "$exe" --yes </dev/null >run.out 2>run.err
   echo $?)
}
# The schema and rows of the database in folder $1, as the Linux jet reads them.
contents() {
  "$linux_jet" schema "$1/TAVIServer.mdb" && "$linux_jet" dump "$1/TAVIServer.mdb"
}
fresh() {
  rm -rf "$work/$1"
  mkdir -p "$work/$1"
  cp "$data/tavi/tavi-v5.mdb" "$work/$1/TAVIServer.mdb"
  chmod u+w "$work/$1/TAVIServer.mdb"
  echo "$work/$1"
}
set_option() {
  "$linux_jet" sql "$1/TAVIServer.mdb" "UPDATE OrderSub2 SET オプション='$2' WHERE ID=2" >/dev/null ||
    fail "could not set the value in $1"
}

# What the Linux program makes of the file.
linux=$(fresh linux)
(cd "$linux" && JET_PASSWORD='' "$linux_upgrade" --yes </dev/null >/dev/null 2>&1) ||
  fail "the Linux run did not complete"
contents "$linux" >linux.contents

# --check writes nothing: 1 before the run, 0 after it.
whole=$(fresh whole)
cp "$whole/TAVIServer.mdb" "$work/whole.before"
status=$( (cd "$whole" && JET_PASSWORD='' "$wine_exec" "$exe" --check </dev/null >check.out 2>&1; echo $?) )
[ "$status" = 1 ] || fail "--check before the run: exit status $status"
cmp -s "$whole/TAVIServer.mdb" "$work/whole.before" || fail "--check changed the file"

# A complete run.
status=$(win_run "$whole")
[ "$status" = 0 ] || fail "complete run: exit status $status: $(cat "$whole/run.out")"
contents "$whole" >whole.contents
cmp -s whole.contents linux.contents || fail "complete run: the file differs from the Linux run's"
status=$( (cd "$whole" && JET_PASSWORD='' "$wine_exec" "$exe" --check </dev/null >check.out 2>&1; echo $?) )
[ "$status" = 0 ] || fail "--check after the run: exit status $status"

# A value too long for Text(255): that change alone is not made (exit 3);
# with the value shortened, the next run makes it (exit 0), and the file is
# that of one complete run once the value is put back.
long=$(fresh long)
set_option "$long" "$(printf '包%.0s' $(seq 300))"
status=$(win_run "$long")
[ "$status" = 3 ] || fail "value too long: exit status $status: $(cat "$long/run.out")"
"$linux_jet" schema "$long/TAVIServer.mdb" OrderSub2 | grep -q '"name":"オプション","type":"MEMO"' ||
  fail "value too long: the column's type was changed"
"$linux_jet" verify "$long/TAVIServer.mdb" >/dev/null || fail "value too long: the file does not verify"
set_option "$long" "short"
status=$(win_run "$long")
[ "$status" = 0 ] || fail "after shortening: exit status $status: $(cat "$long/run.out")"
set_option "$whole" "short"
contents "$long" >long.contents
contents "$whole" >whole.contents
cmp -s long.contents whole.contents || fail "after shortening: the file differs from one complete run's"

# Runs that cannot change the database: exit 1, the file as it was.
missing="$work/missing"
mkdir -p "$missing"
status=$(win_run "$missing")
[ "$status" = 1 ] || fail "no database: exit status $status"
[ "$(ls "$missing")" = "$(printf 'run.err\nrun.out')" ] || fail "no database: the run left files: $(ls "$missing")"

folder="$work/folder"
mkdir -p "$folder/TAVIServer.mdb"
status=$(win_run "$folder")
[ "$status" = 1 ] || fail "a folder named TAVIServer.mdb: exit status $status"

cut=$(fresh cut)
truncate -s -1000 "$cut/TAVIServer.mdb"
cp "$cut/TAVIServer.mdb" "$work/cut.before"
status=$(win_run "$cut")
[ "$status" = 1 ] || fail "a file cut short: exit status $status"
cmp -s "$cut/TAVIServer.mdb" "$work/cut.before" || fail "a file cut short: the file was changed"

finish
echo "tavi-upgrade.exe: every case passed"
