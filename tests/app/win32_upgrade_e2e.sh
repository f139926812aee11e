#!/bin/bash
# One upgrade run through the Windows program under Wine, as the operator
# does it with the keyboard, then the resulting file checked with the Linux
# engine tool and compared with what the Linux program makes of the same file.
#
#   win32_upgrade_e2e.sh --program DizUdedev.exe --wine-exec WINE_EXEC --jet JET_TOOL
#                        --artefacts DIR --database FILE [--password TEXT]
#                        [--linux-program DizUdedev --linux-run SCRIPT]
#
# --wine-exec      the build's Wine runner (cmake/wine-exec), for short Wine
#                  programs: it starts one again when Wine fails to start it
# --jet            the Linux engine tool (jet verify, jet schema, jet dump)
# --database       copied into a fresh folder as TAVIServer.mdb for the run
# --password       typed into dbPasswd (default: one with ";" and a quote)
# --linux-program  with --linux-run (keyboard_run_e2e.sh): the Linux program
#                  runs on another copy, and both results must have the same
#                  schema and rows
#
# Makes its own Wine prefix, Xvfb, openbox and wineserver and ends them.
# Screenshots go to the artefacts folder. Exits 77 (skipped) when Wine, Xvfb,
# openbox, xdotool or the Linux tools are missing. Every wait is bounded and
# waits for a window state (shown, focused, gone), never for a fixed time.
set -u
. "$(dirname "$0")/x_display.sh"
. "$(dirname "$0")/operator_keys.sh"
program="" wine_exec="" jet="" artefacts="" database="" password='ab c;1"' linux_program="" linux_run=""
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program="$2"; shift 2 ;;
    --wine-exec) wine_exec="$2"; shift 2 ;;
    --jet) jet="$2"; shift 2 ;;
    --artefacts) artefacts="$2"; shift 2 ;;
    --database) database="$2"; shift 2 ;;
    --password) password="$2"; shift 2 ;;
    --linux-program) linux_program="$2"; shift 2 ;;
    --linux-run) linux_run="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -n "$program" ] && [ -n "$wine_exec" ] && [ -n "$jet" ] && [ -n "$artefacts" ] \
  && [ -n "$database" ] \
  || { echo "need --program, --wine-exec, --jet, --artefacts and --database" >&2; exit 2; }

for tool in wine wineboot wineserver Xvfb openbox xdotool xprop import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
done
[ -x "$jet" ] || { echo "SKIP: no Linux engine tool at $jet"; exit 77; }
[ -f "$program" ] || { echo "FAIL: no program at $program" >&2; exit 1; }

program=$(realpath "$program")
jet=$(realpath "$jet")
mkdir -p "$artefacts"
artefacts=$(realpath "$artefacts")
rm -f "$artefacts"/*.png "$artefacts"/*.txt "$artefacts"/*.json
scratch=$(mktemp -d)
workdir="$scratch/work"
mkdir -p "$workdir"
cp "$database" "$workdir/TAVIServer.mdb"

export WINEPREFIX="$scratch/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Japanese system texts where the locale is there; the window's own texts
# and the message boxes' buttons are Japanese either way.
if locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then export LANG=ja_JP.UTF-8; fi

app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null
  stop_x_display
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

start_x_display 800x600x24 "$artefacts"

# The prefix, with Japanese gothic faces behind the names the window and the
# message boxes ask for; without them every Latin letter is a box.
wineboot --init >"$artefacts/wineboot.txt" 2>&1 || fail "wineboot failed"
for face in "ＭＳ ゴシック" "MS Gothic" "MS UI Gothic" "MS Shell Dlg" "MS Shell Dlg 2"; do
  "$wine_exec" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /d IPAGothic /f \
    >>"$artefacts/wineboot.txt" 2>&1 || fail "font substitution for $face"
done
wineserver -w

(cd "$workdir" && exec wine "$program") >"$artefacts/program.txt" 2>&1 &
app_pid=$!

show_window 30
upgrade_by_keys 30 "$password"
wait_for 20 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "the program did not end on キャンセル"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program exited with status $status"

# The file: whole by the engine's full check, with the marker of the last batch.
export JET_PASSWORD="$password"
"$jet" verify "$workdir/TAVIServer.mdb" >"$artefacts/verify.txt" 2>&1 || fail "jet verify (see verify.txt)"
! grep -q "確認していないインデックスキー" "$artefacts/verify.txt" || fail "jet verify left indexes unchecked (see verify.txt)"
"$jet" schema "$workdir/TAVIServer.mdb" >"$artefacts/schema-windows.json" 2>&1 || fail "jet schema"
grep -q '"ProxyEmail"' "$artefacts/schema-windows.json" || fail "the last batch's marker is missing"
"$jet" dump "$workdir/TAVIServer.mdb" >"$artefacts/dump-windows.txt" 2>&1 || fail "jet dump"

# The same file through the Linux program: the same schema and the same rows.
if [ -n "$linux_program" ] && [ -n "$linux_run" ]; then
  linux_work="$scratch/linux"
  mkdir -p "$linux_work"
  "$linux_run" --program "$linux_program" --artefacts "$artefacts/linux" --workdir "$linux_work" \
    --database "$database" --password "$password" >"$artefacts/linux-run.txt" 2>&1 \
    || fail "the Linux run failed (see linux-run.txt)"
  "$jet" schema "$linux_work/TAVIServer.mdb" >"$artefacts/schema-linux.json" 2>&1 || fail "jet schema (Linux)"
  "$jet" dump "$linux_work/TAVIServer.mdb" >"$artefacts/dump-linux.txt" 2>&1 || fail "jet dump (Linux)"
  cmp -s "$artefacts/schema-windows.json" "$artefacts/schema-linux.json" \
    || fail "the schema differs from the Linux run's (schema-*.json)"
  cmp -s "$artefacts/dump-windows.txt" "$artefacts/dump-linux.txt" \
    || fail "the rows differ from the Linux run's (dump-*.txt)"
fi
echo "PASS: screenshots in $artefacts"
