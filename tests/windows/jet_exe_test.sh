#!/usr/bin/env bash
# jet.exe under Wine against the Linux jet on the same files: a copy of the
# order database in a folder and under a file name in Japanese, named on the
# command line as an operator types them (a relative path with "\", an
# absolute one with a drive letter). Reads must print the same bytes as on
# Linux (no CR, no "?" for Japanese), a change made on Windows must be one
# the Linux jet accepts, and the password must come from JET_PASSWORD or a
# no-echo console prompt, never from a file or the NUL device.
#
# usage: jet_exe_test.sh JET_EXE LINUX_JET DATA_DIR WINE_EXEC
set -uo pipefail

jet_exe=$(realpath "$1") linux_jet=$(realpath "$2") data=$(realpath "$3") wine_exec=$(realpath "$4")
if [ ! -x "$linux_jet" ]; then
  echo "no Linux jet at $linux_jet: build the default preset first" >&2
  exit 1
fi

. "$(dirname "$0")/wine_test_setup.sh"

mkdir -p "$work/データ"
cp "$data/tavi/tavi-v5.mdb" "$work/データ/受注.mdb"
cp "$data/tavi/tavi-v5-password.mdb" "$work/データ/合言葉.mdb"
cp "$data/access/V1997/testIndexCodesV1997.mdb" "$work/データ/旧形式.mdb"
chmod u+w "$work/データ/"*.mdb
cd "$work" || exit 1
file_win='データ\受注.mdb'
file_linux='データ/受注.mdb'
# Wine's drive Z: is the Unix root.
file_win_absolute="Z:${work//\//\\}\\データ\\受注.mdb"

win() { "$wine_exec" "$jet_exe" "$@" </dev/null; }

# Runs one command on both and compares standard output byte for byte and
# the exit status.
same_output() {
  local what=$1 win_file=$2
  shift 2
  win "$1" "$win_file" "${@:2}" >win.out 2>win.err
  local win_status=$?
  "$linux_jet" "$1" "$file_linux" "${@:2}" >linux.out 2>linux.err
  local linux_status=$?
  if [ "$win_status" -ne "$linux_status" ]; then
    fail "$what: exit status $win_status on Windows, $linux_status on Linux: $(cat win.err)"
  elif ! cmp -s win.out linux.out; then
    fail "$what: output differs from Linux ($(wc -c <win.out) and $(wc -c <linux.out) bytes): $(cmp win.out linux.out)"
  elif [ ! -s linux.out ]; then
    fail "$what: printed nothing"
  fi
}

same_output "tables" "$file_win" tables
same_output "tables --system" "$file_win" tables --system
same_output "schema" "$file_win" schema
same_output "schema of a table named in Japanese" "$file_win" schema RFM分析結果
same_output "dump" "$file_win" dump
same_output "dump of a table named in Japanese" "$file_win" dump RFM分析結果
same_output "verify" "$file_win_absolute" verify
same_output "SELECT with Japanese text" "$file_win" sql "SELECT ID, type_code FROM HDS_Type WHERE type='通常'"

# A missing file is named in the message, in UTF-8.
win tables 'データ\無い.mdb' >win.out 2>win.err
status=$?
[ "$status" -eq 1 ] || fail "missing file: exit status $status"
grep -q '無い.mdb' win.err || fail "missing file: message does not name it: $(cat win.err)"

# Changes made on Windows, checked by the Linux jet.
win sql "$file_win" "ALTER TABLE Main ADD COLUMN 予備住所 TEXT(100)" >win.out 2>win.err ||
  fail "ALTER TABLE: $(cat win.err)"
win sql "$file_win_absolute" "INSERT INTO HDS_Type (ID, type, type_code) VALUES (9, 'クール便', '7')" >win.out 2>win.err ||
  fail "INSERT: $(cat win.err)"
"$linux_jet" verify "$file_linux" >linux.out 2>linux.err || fail "Linux jet verify after the changes: $(cat linux.err)"
"$linux_jet" schema "$file_linux" Main | grep -q '"name":"予備住所"' || fail "the new column is not in the schema"
"$linux_jet" sql "$file_linux" "SELECT type_code FROM HDS_Type WHERE ID=9" >linux.out
[ "$(cat linux.out)" = '{"type_code":"7"}' ] || fail "the inserted row reads back as $(cat linux.out)"
same_output "schema after the changes" "$file_win" schema
same_output "dump after the changes" "$file_win" dump

# Jet 3 text is in the file's code page; both decode it with the engine's
# own tables, not the system's.
file_linux='データ/旧形式.mdb'
same_output "dump of a Jet 3 file" 'データ\旧形式.mdb' dump

# The password from the environment, with a quote and a semicolon.
file_linux='データ/合言葉.mdb'
JET_PASSWORD='pass;word"1' same_output "dump with JET_PASSWORD" 'データ\合言葉.mdb' dump Main
# Without one, standard input from the NUL device is no one to ask.
win dump 'データ\合言葉.mdb' Main >win.out 2>win.err
status=$?
[ "$status" -eq 1 ] || fail "no password: exit status $status"
grep -q 'password' win.err || fail "no password: message does not say so: $(cat win.err)"
[ ! -s win.out ] || fail "no password: printed rows"

# On a console (Wine makes one of a terminal) the password is asked for and
# typed without echo; the rows reach the console in readable Japanese. (Not
# the row with U+20BB7: Wine's terminal console turns each half of a
# surrogate pair into U+FFFD, which a Windows console does not.)
mkfifo typed
script -qfec "'$wine_exec' '$jet_exe' sql 'データ\\合言葉.mdb' \"SELECT 顧客名 FROM Main WHERE ID=8\"" /dev/null \
  <typed >console.out 2>&1 &
console=$!
exec 3>typed
for _ in $(seq 300); do
  grep -q 'のデータベースパスワード:' console.out && break
  sleep 0.1
done
grep -q 'のデータベースパスワード:' console.out || fail "no password prompt on the console: $(cat console.out)"
printf 'pass;word"1\r' >&3
exec 3>&-
for _ in $(seq 300); do
  kill -0 "$console" 2>/dev/null || break
  sleep 0.1
done
kill "$console" 2>/dev/null && fail "the prompt did not return"
wait "$console"
grep -q 'pass;word' console.out && fail "the password was echoed: $(cat console.out)"
grep -q '"顧客名":"吉田 千尋"' console.out || fail "the console did not show the row: $(cat -v console.out)"

finish
echo "jet.exe agrees with the Linux jet"
