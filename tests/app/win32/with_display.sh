#!/bin/sh
# Runs a command with an X display for Wine's windows: the session's own if
# there is one, else a private Xvfb with openbox (without a window manager
# Wine waits two seconds for every window it shows) that end with the
# command. Makes the Wine prefix named by WINEPREFIX when it does not exist
# yet, and ends its wineserver afterwards. Exits 77 (skipped) when there is
# neither a display nor Xvfb.
#
#   with_display.sh COMMAND [ARGUMENTS...]
set -u
# make_prefix: makes the Wine prefix named by WINEPREFIX, if any, unless it exists.
make_prefix() {
  if [ -n "${WINEPREFIX:-}" ] && [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" wineboot --init >/dev/null 2>&1 \
      || { echo "FAIL: wineboot" >&2; exit 1; }
  fi
}
if [ -n "${DISPLAY:-}" ]; then
  make_prefix
  exec "$@"
fi
command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: no display and no Xvfb"; exit 77; }

scratch=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp 3>"$scratch/display" \
  2>"$scratch/xvfb.txt" &
xvfb_pid=$!
wm_pid=""
trap 'wineserver -k 2>/dev/null
      for pid in $wm_pid $xvfb_pid; do kill $pid 2>/dev/null; wait $pid 2>/dev/null; done
      rm -rf "$scratch"' EXIT
# wait_for COMMAND...: retries COMMAND every 0.1 s for up to 10 s.
wait_for() {
  i=0
  until "$@"; do
    i=$((i + 1))
    [ $i -le 100 ] || return 1
    sleep 0.1
  done
}
wait_for test -s "$scratch/display" || { echo "FAIL: Xvfb did not start" >&2; exit 1; }
DISPLAY=":$(head -n1 "$scratch/display")"
export DISPLAY
if command -v openbox >/dev/null 2>&1; then
  openbox >"$scratch/openbox.txt" 2>&1 &
  wm_pid=$!
  wait_for sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
    || { echo "FAIL: openbox did not start" >&2; exit 1; }
fi
make_prefix
"$@"
