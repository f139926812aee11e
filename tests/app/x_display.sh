# Sourced by the tests that show windows: a private X display with a window
# manager, and the waits and keys that drive windows on it. Bash.
#
#   start_x_display SIZE LOG_DIR   Xvfb at SIZE (800x600x24) and openbox,
#                                  their output in LOG_DIR; exports DISPLAY
#   stop_x_display                 ends them
#
# Callers define fail MESSAGE; every wait is bounded.

x_display_pid="" x_wm_pid=""

# wait_for SECONDS COMMAND...: retries COMMAND every 0.1 s until it succeeds.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

start_x_display() {
  local size="$1" logs="$2" display_file
  display_file=$(mktemp)
  # The X server picks a free display and writes its number when it is ready.
  Xvfb -displayfd 3 -screen 0 "$size" -dpi 96 -nolisten tcp -noreset 3>"$display_file" \
    2>"$logs/xvfb.txt" &
  x_display_pid=$!
  wait_for 10 test -s "$display_file" || { rm -f "$display_file"; fail "Xvfb did not start"; }
  export DISPLAY=":$(head -n1 "$display_file")"
  rm -f "$display_file"
  # Without a window manager Wine waits two seconds for every window it
  # shows, and no window gets the EWMH hints the tests read.
  openbox >"$logs/openbox.txt" 2>&1 &
  x_wm_pid=$!
  wait_for 10 sh -c 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' \
    || fail "openbox did not start"
}

stop_x_display() {
  local pid
  for pid in $x_wm_pid $x_display_pid; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  x_wm_pid="" x_display_pid=""
}

window_named() { xdotool search --name "^$1\$" 2>/dev/null | head -n1; }
has_focus() { xdotool getwindowfocus 2>/dev/null | grep -qx "$1"; }
skips_taskbar() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_SKIP_TASKBAR; }
key() { timeout 5 xdotool key --clearmodifiers "$@" || fail "keys $*"; }

# wait_for_focus SECONDS WINDOW: until WINDOW has the keyboard, so that the
# keys that follow reach it.
wait_for_focus() { wait_for "$1" has_focus "$2"; }

# wait_for_box SECONDS PREVIOUS: a box titled TAVIConvert other than PREVIOUS
# that has the keyboard; sets $box.
wait_for_box() {
  box=""
  wait_for "$1" sh -c "id=\$(xdotool search --name '^TAVIConvert\$' | head -n1);
                       [ -n \"\$id\" ] && [ \"\$id\" != '$2' ] && \
                       xdotool getwindowfocus | grep -qx \"\$id\"" || return 1
  box=$(window_named TAVIConvert)
}

# shot NAME: a screenshot to $artefacts/NAME.png once the screen has settled
# (two captures a tenth of a second apart are the same), so that it shows
# the window manager's frames and the windows' own paint.
shot() {
  local raw="$artefacts/.$1" tries=0
  import -window root -depth 8 "rgb:$raw.a" || fail "screenshot $1"
  while :; do
    sleep 0.1
    import -window root -depth 8 "rgb:$raw.b" || fail "screenshot $1"
    cmp -s "$raw.a" "$raw.b" && break
    mv "$raw.b" "$raw.a"
    tries=$((tries + 1))
    [ "$tries" -lt 50 ] || break  # still moving after 5 s: take it as it is
  done
  rm -f "$raw.a" "$raw.b"
  import -window root "$artefacts/$1.png" || fail "screenshot $1"
}
