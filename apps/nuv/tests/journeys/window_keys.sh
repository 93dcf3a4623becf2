# A short document from the command line: the window handles zoom and focus
# mode keys, saves the view it shows, and ends with status 0 when the window
# manager asks it to close.
journey_window_keys() {
  profile_seen
  printf '# Notes\n\nA first paragraph.\n' >"$work/notes.md"
  start "$work/notes.md"
  keys ctrl+equal ctrl+minus ctrl+shift+f
  wait_line "$profile/settings.conf" '^focus_mode=true' 50
  kill -0 "$pid" 2>/dev/null || fail "the program ended after the keys"
  shot focus-mode
  close_and_expect_clean_exit
}
