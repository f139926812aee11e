#!/usr/bin/env bash
# tavi-upgrade.exe under Wine in a Japanese locale, its output sent to a file
# and to a pipe as an administrator does (`tavi-upgrade.exe --yes > 結果.txt`):
# the text arrives in the ANSI code page, CP932, with CR LF line ends, which
# `type`, `more` and Notepad show, and not as UTF-8, which they show as
# mojibake.
#
# usage: tavi_upgrade_exe_code_page_test.sh TAVI_UPGRADE_EXE WINE_EXEC
set -uo pipefail

program=$(realpath "$1") wine_exec=$(realpath "$2")
. "$(dirname "$0")/wine_test_setup.sh"
cd "$work" || exit 1

# The CP932 bytes of UTF-8 text, each LF made CR LF.
cp932() { printf '%s' "$1" | sed 's/$/\r/' | iconv -f UTF-8 -t CP932; }
# The locale Wine takes its code pages from (it need not be installed on the
# Linux machine), for the program alone.
win() { LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 "$wine_exec" "$program" "$@" </dev/null; }

# No database in the folder: the run ends with the not-found box's text.
win --yes >out.txt 2>err.txt
status=$?
[ "$status" -eq 1 ] || fail "no database: exit status $status, expected 1"
# The folder it looked in is named on the middle line, as Windows writes it
# (Wine's drive Z: is the Unix root).
cp932 "このフォルダにTAVIServer.mdbが見つかりませんでした。
探したフォルダ：Z:${work//\//\\}
TAVIServer.mdbと同じフォルダでプログラムを起動してください。
" >expected.txt
cmp -s out.txt expected.txt \
  || fail "no database: the file is not the message in CP932: $(xxd out.txt | head -6)"
# The backup question and its answer went to standard error, also in CP932.
iconv -f CP932 -t UTF-8 err.txt 2>/dev/null | grep -q 'バックアップは行いましたか' \
  || fail "the backup question is not CP932 text: $(xxd err.txt | head -2)"

# Help through a pipe; a wrong argument named on standard error.
win --help | cat >help.txt
cp932 '使い方: tavi-upgrade [--yes | --check]
' >expected.txt
head -c "$(wc -c <expected.txt)" help.txt | cmp -s - expected.txt \
  || fail "help through a pipe is not CP932: $(xxd help.txt | head -2)"
win --yse >out.txt 2>err.txt
status=$?
[ "$status" -eq 2 ] || fail "wrong argument: exit status $status, expected 2"
iconv -f CP932 -t UTF-8 err.txt | grep -q '不明な引数です: --yse' || fail "wrong argument not named: $(xxd err.txt | head -2)"

finish
echo "ok: tavi-upgrade.exe's redirected text is CP932"
