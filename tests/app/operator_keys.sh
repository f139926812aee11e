# Sourced after x_display.sh by the keyboard runs of the Linux and the Windows
# program: what the operator does with the keyboard, from the window's first
# appearance to キャンセル, with a screenshot of each step in $artefacts.
#
#   show_window SECONDS         waits for the window and checks its frame; sets $window
#   upgrade_by_keys SECONDS PASSWORD
#                               the run and its two boxes, then キャンセル
#
# SECONDS bounds each wait for a window. Callers define fail MESSAGE, then wait
# for the program to end.

# activate WINDOW: the window manager is asked to focus WINDOW, as a click
# would, and it has the keyboard. Wine gives the keyboard back to the window
# after a box closes only in its own terms.
activate() {
  timeout 5 xdotool windowactivate --sync "$1" >/dev/null 2>&1 || fail "could not activate $1"
  wait_for_focus 10 "$1" || fail "$1 did not get the keyboard"
}

show_window() {
  wait_for "$1" sh -c '[ -n "$(xdotool search --name "^TAVIServer.mdb_Update\$")" ]' \
    || fail "the window did not appear"
  window=$(window_named TAVIServer.mdb_Update)
  activate "$window"

  # The frame: fixed size (minimum = maximum = 444 x 206) and no taskbar button.
  xprop -id "$window" >"$artefacts/window-xprop.txt"
  grep -q "program specified minimum size: 444 by 206" "$artefacts/window-xprop.txt" \
    || fail "minimum size is not 444 x 206"
  grep -q "program specified maximum size: 444 by 206" "$artefacts/window-xprop.txt" \
    || fail "maximum size is not 444 x 206"
  skips_taskbar "$window" || fail "the window has a taskbar button"
  shot window
}

upgrade_by_keys() {
  local seconds="$1" password="$2" prompt final
  # Focus starts on キャンセル: three tabs reach the password box.
  key Tab Tab Tab
  timeout 5 xdotool type --delay 50 -- "$password" || fail "typing the password"
  shot window-with-password
  # Back to TAVIServer更新 and press it.
  key shift+Tab
  key Return

  wait_for_box "$seconds" "" || fail "the backup prompt did not appear"
  prompt="$box"
  skips_taskbar "$prompt" || fail "the prompt has a taskbar button"
  xprop -id "$prompt" >"$artefacts/prompt-xprop.txt"
  shot prompt
  key Return  # OK is the default button

  wait_for_box "$seconds" "$prompt" || fail "no message after the run"
  final="$box"
  skips_taskbar "$final" || fail "the final message has a taskbar button"
  shot final-message
  key Return

  wait_for 10 sh -c '[ -z "$(xdotool search --name "^TAVIConvert\$")" ]' \
    || fail "the final message did not close"
  activate "$window"
  shot window-after-run

  # Focus is back on TAVIServer更新; two tabs reach キャンセル, Space presses it.
  key Tab Tab
  key space
}
