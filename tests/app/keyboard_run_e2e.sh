#!/bin/bash
# One upgrade run through the real program, as the operator does it with the
# keyboard, under Xvfb with a window manager that honours EWMH hints.
#
#   keyboard_run_e2e.sh --program PATH --artefacts DIR [--workdir DIR]
#                       [--database FILE] [--password TEXT] [--verify COMMAND]
#
# --workdir   the folder the program is started in (a fresh one if omitted)
# --database  copied into the working folder as TAVIServer.mdb before the run
# --verify    run in the working folder after the program has ended; its exit
#             status decides whether the database came out as expected
#
# Screenshots of the window and of each message box go to the artefacts folder.
# Exits 77 (skipped) only when Xvfb is not installed. Every wait is bounded and
# waits for a window state (shown, focused, gone), never for a fixed time.
set -u
. "$(dirname "$0")/x_display.sh"
. "$(dirname "$0")/operator_keys.sh"

program="" artefacts="" workdir="" database="" password='ab c;1"' verify=""
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program="$2"; shift 2 ;;
    --artefacts) artefacts="$2"; shift 2 ;;
    --workdir) workdir="$2"; shift 2 ;;
    --database) database="$2"; shift 2 ;;
    --password) password="$2"; shift 2 ;;
    --verify) verify="$2"; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -n "$program" ] && [ -n "$artefacts" ] || { echo "need --program and --artefacts" >&2; exit 2; }

if ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIP: Xvfb is not installed"
  exit 77
fi
for tool in openbox xdotool xprop import; do
  command -v "$tool" >/dev/null 2>&1 || { echo "FAIL: $tool is not installed" >&2; exit 1; }
done

program=$(realpath "$program")
mkdir -p "$artefacts"
artefacts=$(realpath "$artefacts")
rm -f "$artefacts"/*.png "$artefacts"/*.txt
scratch=$(mktemp -d)
if [ -z "$workdir" ]; then workdir="$scratch/work"; fi
mkdir -p "$workdir"
if [ -n "$database" ]; then cp "$database" "$workdir/TAVIServer.mdb"; fi

app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null && wait "$app_pid" 2>/dev/null
  stop_x_display
  rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

start_x_display 800x600x24 "$artefacts"

(cd "$workdir" && QT_QPA_PLATFORM=xcb LANG=C.UTF-8 exec "$program") \
  >"$artefacts/program.txt" 2>&1 &
app_pid=$!

show_window 10
# The window manager offers neither resizing nor maximising a fixed-size window.
actions=$(xprop -id "$window" _NET_WM_ALLOWED_ACTIONS)
case "$actions" in
  *_NET_WM_ACTION_RESIZE*|*_NET_WM_ACTION_MAXIMIZE*) fail "the window can be resized: $actions" ;;
esac
upgrade_by_keys 10 "$password"
wait_for 10 sh -c "! kill -0 $app_pid 2>/dev/null" || fail "the program did not end on キャンセル"
wait "$app_pid"
status=$?
app_pid=""
[ "$status" -eq 0 ] || fail "the program exited with status $status"

if [ -n "$verify" ]; then
  (cd "$workdir" && sh -c "$verify") >"$artefacts/verify.txt" 2>&1 \
    || fail "verification failed: $verify (see verify.txt)"
fi
echo "PASS: screenshots in $artefacts"
