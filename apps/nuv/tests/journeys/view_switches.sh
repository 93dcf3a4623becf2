# Switching views in the middle of a long document: each switch brings the
# line read at the top of the view to the top of the next view (not the top
# of the document), the same line again on a second round, and Ctrl+Home
# right after a switch still goes to the top.

# The view buttons of the unlocked window, whose editing toolbar moves them.
edit_pages() { click 1128 58; }
edit_flow() { click 1162 58; }
edit_source() { click 1195 58; }

# $1 steps of the mouse wheel down over the document.
wheel_down() {
  xdotool mousemove --window "$window" 600 450 click --repeat "$1" --delay 60 5
  xdotool mousemove --window "$window" 150 760
  settle
}

journey_view_switches() {
  profile_seen 'editor_mode=meta
'
  local doc
  doc=$(long_document)
  start "$doc"
  unlock
  edit_pages
  view_shot pages-top
  edit_source
  view_shot source-top
  edit_flow
  view_shot flow-top
  wheel_down 8
  view_moved flow-top flow-middle "the wheel"
  shot flow-middle

  # The wheel left the view in the middle of a line; each view puts that
  # line at its top.
  edit_pages
  view_moved pages-top pages-middle "Flow -> Pages"
  shot pages-middle
  edit_source
  view_moved source-top source-middle "Flow -> Pages -> Source"
  shot source-middle
  edit_flow
  view_moved flow-top flow-again "Flow -> Pages -> Source -> Flow"
  shot flow-again
  # A second round from there shows the very same lines at the top.
  edit_pages
  view_back pages-middle pages-again "Flow -> Pages, the second time"
  edit_source
  view_back source-middle source-again "Pages -> Source, the second time"
  edit_flow
  view_back flow-again flow-again-2 "Source -> Flow, the second time"

  # Ctrl+Home as soon as the view has switched to Pages, with the caret in
  # a line of Paragraph 4.1 (where Flow shows it after the rounds).
  click 526 206
  xdotool mousemove --window "$window" 1128 58 click 1 key --clearmodifiers ctrl+Home
  view_back pages-top pages-home "Ctrl+Home right after the switch to Pages"
  shot pages-home
  close_and_expect_clean_exit
}
