# Return at the end of a paragraph in the middle of the view of a long
# document (600 paragraphs, drawn as a list of measured rows), and
# BackSpace at the start of the new paragraph, leave the lines above the
# edit where they were, in Flow and in Pages; the saved file holds the
# document again.

# A document of 600 numbered one-line paragraphs; prints its path.
paragraphs_document() {
  for n in $(seq 1 600); do
    printf 'Paragraph %s of a long list that goes on and on.\n\n' "$n"
  done >"$work/paragraphs.md"
  echo "$work/paragraphs.md"
}

# The view buttons of the unlocked window, whose editing toolbar moves them.
edit_pages() { click 1128 58; }
edit_flow() { click 1162 58; }

# Clicks the line at y in the document area, ends the line, and checks that
# Return and then BackSpace leave the view above that line as it was.
# $1: the view's name, $2: the line's y in the window.
return_stays() {
  local above="560x$(($2 - 130))+400+120"
  click 700 "$2"
  keys End
  settle
  view_shot "$1-before" "$above"
  shot "$1-before"
  keys Return
  settle
  view_shot "$1-return" "$above"
  shot "$1-return"
  [ "$(view_differs "$1-before" "$1-return")" -lt 1 ] || fail "$1: Return moved the view"
  type_text 'x'
  keys BackSpace BackSpace
  settle
  view_shot "$1-backspace" "$above"
  shot "$1-backspace"
  [ "$(view_differs "$1-before" "$1-backspace")" -lt 1 ] || fail "$1: BackSpace at the start moved the view"
}

journey_return_in_place() {
  profile_seen 'editor_mode=meta
'
  local doc
  doc=$(paragraphs_document)
  cp "$doc" "$work/expected.md"
  start "$doc"
  unlock
  # Well into the document, where the rows below the view are not measured yet.
  xdotool mousemove --window "$window" 600 450 click --repeat 40 --delay 30 5
  xdotool mousemove --window "$window" 150 760
  settle
  return_stays flow 460
  edit_pages
  settle
  return_stays pages 460
  keys ctrl+s
  wait_same_bytes "$doc" "$work/expected.md"
  close_and_expect_clean_exit
}
