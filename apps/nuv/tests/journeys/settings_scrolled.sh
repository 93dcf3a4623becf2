# The Settings window at its first size: one Ctrl+, sent to the main window
# as a synthetic event (as accessibility tools and remote-input programs
# send keys) opens one Settings window; the Editor page scrolls to its last
# row with the wheel, and Tab brings the control it focuses into view. The
# Flow front matter size changes the front matter shown in Flow, and only
# that setting.
journey_settings_scrolled() {
  profile_seen 'editor_mode=meta
'
  local conf="$profile/settings.conf" settings count
  printf -- '---\ntitle: Notes\nauthor: Ann\n---\n\n# Notes\n\nA first paragraph.\n' >"$work/notes.md"
  local front_matter=640x110+313+125
  start "$work/notes.md"
  view_shot front-matter-13 "$front_matter"
  shot flow-before
  xdotool key --window "$window" ctrl+comma
  settings=$(other_window '^NUV Settings$')
  [ -n "$settings" ] || fail "a synthetic Ctrl+, did not open the Settings window"
  settle 2
  count=$(xdotool search --all --pid "$pid" --name '^NUV Settings$' 2>/dev/null | wc -l)
  [ "$count" = 1 ] || fail "one synthetic Ctrl+, opened $count Settings windows"
  # The X server may still hold the keys the synthetic event pressed.
  xdotool keyup ctrl comma
  settings_click 68 190  # the Editor section
  shot editor-top
  # The wheel reaches the last row: its "18 px" button answers where the
  # page's end shows it.
  xdotool mousemove --window "$settings" 500 400 click --repeat 10 5
  settle
  shot editor-end
  settings_click 539 614  # Flow frontmatter size: 18 px
  wait_line "$conf" '^meta_font_size=18$' 50
  grep -q '^markup_font_size=13$' "$conf" || fail "the Source editor size changed with the front matter's: $(cat "$conf")"
  # Back at the top, Tab from the Editor item to the last row's "16 px":
  # the page follows the focus.
  xdotool mousemove --window "$settings" 500 400 click --repeat 10 4
  settle
  settings_click 68 190
  for _ in $(seq 1 25); do keys Tab; done
  settle
  shot tab-to-last-row
  keys space
  wait_line "$conf" '^meta_font_size=16$' 50
  "$WM_CLOSE" "$settings" || fail "could not close the Settings window"
  view_moved front-matter-13 front-matter-16 "the front matter at 16 px" "$front_matter"
  shot flow-after
  close_and_expect_clean_exit
}
