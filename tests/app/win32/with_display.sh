#!/bin/bash
# Runs a command with an X display for Wine's windows: the session's own if
# there is one, else a private Xvfb with openbox that end with the command.
# Makes the Wine prefix named by WINEPREFIX when it does not exist yet, and
# ends its wineserver afterwards. Exits 77 (skipped) when there is neither a
# display nor Xvfb.
#
#   with_display.sh COMMAND [ARGUMENTS...]
set -u
. "$(dirname "$0")/../x_display.sh"

fail() { echo "FAIL: $*" >&2; exit 1; }

# make_prefix: makes the Wine prefix named by WINEPREFIX, if any, unless it exists.
make_prefix() {
  if [ -n "${WINEPREFIX:-}" ] && [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$WINEPREFIX"
    WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}" wineboot --init >/dev/null 2>&1 \
      || fail "wineboot"
  fi
}

if [ -n "${DISPLAY:-}" ]; then
  make_prefix
  exec "$@"
fi
command -v Xvfb >/dev/null 2>&1 || { echo "SKIP: no display and no Xvfb"; exit 77; }
command -v openbox >/dev/null 2>&1 || fail "openbox is not installed"

logs=$(mktemp -d)
trap 'wineserver -k 2>/dev/null; stop_x_display; rm -rf "$logs"' EXIT
start_x_display 1024x768x24 "$logs"
make_prefix
"$@"
