# Preferences changed in the Settings window (Ctrl+,) are written at once
# and kept after a restart: the starting view, the Markdown shortcuts, the
# physical page size and the Source editor's size. The restarted program
# opens in the chosen view, and a later change in its Settings window writes
# the earlier choices again with it, as the program read them.

open_settings() {
  keys ctrl+comma
  settings=$(other_window '^NUV Settings$')
  [ -n "$settings" ] || fail "Ctrl+, did not open the Settings window"
  settle 0.5
  settings_click 68 190  # the Editor section
}

journey_settings_kept() {
  profile_seen
  local conf="$profile/settings.conf" settings
  printf '# Notes\n\nA first paragraph.\n' >"$work/notes.md"
  start "$work/notes.md"
  open_settings
  settings_click 355 218  # Starting view: Source
  settings_click 219 341  # Markdown shortcuts: On
  settings_click 434 447  # Physical page size: 110%
  settings_click 472 660  # Source editor size: 16 px
  wait_line "$conf" '^editor_mode=markup$' 50
  wait_line "$conf" '^markdown_input_rules=true$' 50
  wait_line "$conf" '^physical_page_scale_adjustment=1\.1$' 50
  wait_line "$conf" '^markup_font_size=16$' 50
  shot settings-editor
  "$WM_CLOSE" "$settings" || fail "could not close the Settings window"
  close_and_expect_clean_exit

  start "$work/notes.md"
  shot restarted-in-source
  open_settings
  settings_click 289 660  # Source editor size: 12 px
  wait_line "$conf" '^markup_font_size=12$' 50
  for line in 'editor_mode=markup' 'markdown_input_rules=true' 'physical_page_scale_adjustment=1\.1'; do
    grep -q "^$line$" "$conf" || fail "the restarted program lost $line: $(cat "$conf")"
  done
  shot settings-after-restart
  "$WM_CLOSE" "$settings" || fail "could not close the Settings window"
  close_window
  wait_exit
  [ "$status" = 0 ] || fail "the restarted program ended with status $status after the close"
}
