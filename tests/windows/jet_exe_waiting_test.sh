#!/usr/bin/env bash
# jet.exe under Wine beside another Windows process of the engine: while a
# writer is in the middle of a change whose pages are in the file already,
# every reading command waits as long as --wait says, then exits 1 with one
# line saying the file is in use and prints no row; while a reader has the
# file open, a statement waits and then changes nothing. Once the other
# process has gone, both get in. The other processes are the engine's test
# program in its child roles: each says it is ready with one byte on its
# standard output and is released by the end of its standard input.
#
# usage: jet_exe_waiting_test.sh JET_EXE ROLES_EXE DATA_DIR WINE_EXEC
set -uo pipefail

jet_exe=$(realpath "$1") roles_exe=$(realpath "$2") data=$(realpath "$3") wine_exec=$(realpath "$4")

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
other=
cleanup_more() {
  exec 3>&- 2>/dev/null
  [ -n "$other" ] && kill "$other" 2>/dev/null
}
. "$(dirname "$0")/wine_test_setup.sh"

mkdir -p "$work/データ"
cp "$data/tavi/tavi-v5.mdb" "$work/データ/待機.mdb"
chmod u+w "$work/データ/待機.mdb"
cd "$work" || exit 1
file_win="Z:${work//\//\\}\\データ\\待機.mdb"

win() { "$wine_exec" "$jet_exe" "$@" </dev/null; }

# Starts the test program in role $1 on the database (further arguments
# after it) and waits until it is ready; it runs until `release`.
start() {
  local role=$1
  shift
  rm -f release ready
  mkfifo release
  wine "$roles_exe" --child-role "$role" "$file_win" "$@" <release >ready &
  other=$!
  exec 3>release
  for _ in $(seq 600); do
    [ -s ready ] && return 0
    kill -0 "$other" 2>/dev/null || break
    sleep 0.1
  done
  fail "$role did not get ready"
  return 1
}

# Lets the other process end; its exit status must be 0.
release() {
  exec 3>&-
  wait "$other"
  local status=$?
  other=
  [ "$status" -eq 0 ] || fail "$1 exited with $status"
}

# Runs jet.exe, which must exit 1 with one line on standard error holding
# $2 and print nothing.
refused() {
  local what=$1 message=$2
  shift 2
  win "$@" >win.out 2>win.err
  local status=$?
  [ "$status" -eq 1 ] || fail "$what: exit status $status: $(cat win.err)"
  [ ! -s win.out ] || fail "$what: printed $(wc -l <win.out) lines"
  [ "$(wc -l <win.err)" -eq 1 ] || fail "$what: not one line on standard error: $(cat win.err)"
  grep -qF "$message" win.err || fail "$what: the message does not say it: $(cat win.err)"
}

changing='in use: another program is changing it, and the change did not end within 0.3 s'
if start spilled-change commit; then
  refused "dump of a table" "$changing" dump "$file_win" HDS_Type --wait 0.3
  refused "dump" "$changing" dump "$file_win" --wait 0.3
  refused "verify" "$changing" verify "$file_win" --wait 0.3
  refused "SELECT" "$changing" sql "$file_win" "SELECT * FROM HDS_Type" --wait 0.3
  release "the writer"
fi
win dump "$file_win" HDS_Type >win.out 2>win.err || fail "dump after the change: $(cat win.err)"
[ "$(wc -l <win.out)" -eq 403 ] || fail "dump after the change: $(wc -l <win.out) rows, not 403"
win verify "$file_win" >win.out 2>win.err || fail "verify after the change: $(cat win.err)"
grep -q 'HDS_Type: 403行、インデックス1個に問題はありません' win.out || fail "verify after the change: $(cat win.out)"

insert="INSERT INTO HDS_Type (ID, type, type_code) VALUES (7, '待機', '1')"
cp "データ/待機.mdb" before.mdb
if start reader; then
  refused "INSERT beside a reader" \
    'in use: another program is reading it, and did not finish within 0.3 s; nothing was changed' \
    sql "$file_win" "$insert" --wait 0.3
  cmp -s before.mdb "データ/待機.mdb" || fail "the refused INSERT changed the file"
  [ ! -e "データ/待機.mdb-journal" ] || fail "the refused INSERT left a journal"
  release "the reader"
fi
win sql "$file_win" "$insert" >win.out 2>win.err || fail "INSERT after the reader: $(cat win.err)"
win sql "$file_win" "SELECT type FROM HDS_Type WHERE ID=7" >win.out 2>win.err
[ "$(cat win.out)" = '{"type":"待機"}' ] || fail "the inserted row reads back as $(cat win.out)"

finish
echo "jet.exe waits for the other process and then says the file is in use"
