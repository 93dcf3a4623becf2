# Ctrl+, opens the Settings window; Ctrl+, again in the main window brings
# that window to the front instead of opening a second one. Once it is
# closed, Ctrl+, opens it anew.

settings_windows() { xdotool search --all --onlyvisible --pid "$pid" --name '^NUV Settings$' 2>/dev/null | wc -l; }

journey_settings_once() {
  profile_seen
  local settings again
  printf '# Notes\n\nA first paragraph.\n' >"$work/notes.md"
  start "$work/notes.md"
  keys ctrl+comma
  settings=$(other_window '^NUV Settings$')
  [ -n "$settings" ] || fail "Ctrl+, did not open the Settings window"
  settle
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  settle 0.3
  keys ctrl+comma
  settle 1
  shot second-request
  [ "$(settings_windows)" = 1 ] || fail "Ctrl+, twice shows $(settings_windows) Settings windows"
  [ "$(xdotool getwindowfocus 2>/dev/null)" = "$settings" ] ||
    fail "the second Ctrl+, did not bring the Settings window to the front"
  "$WM_CLOSE" "$settings" || fail "could not close the Settings window"
  settle
  [ "$(settings_windows)" = 0 ] || fail "the Settings window did not close"
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  keys ctrl+comma
  again=$(other_window '^NUV Settings$')
  [ -n "$again" ] || fail "Ctrl+, after the close did not open the Settings window"
  settle
  [ "$(settings_windows)" = 1 ] || fail "Ctrl+, after the close shows $(settings_windows) Settings windows"
  "$WM_CLOSE" "$again" || fail "could not close the Settings window"
  close_and_expect_clean_exit
}
