# Moving through a long document in Flow with the keyboard and with Find:
# Ctrl+End, the arrow keys and Find Next (Ctrl+G) bring the caret's place
# into view, Ctrl+Home brings the top back; the match Find selected is what
# the next keys replace, and the save changes nothing else of the file.
journey_reading_moves() {
  profile_seen 'editor_mode=meta
'
  local doc
  doc=$(long_document)
  sed 's/^Last words with a zebra\.$/Last words with a okapi./' "$doc" >"$work/expected.md"
  start "$doc"
  unlock
  click 420 400
  keys ctrl+Home
  settle 0.3
  view_shot top
  keys ctrl+End
  view_moved top end "Ctrl+End"
  keys ctrl+Home
  view_back top top-again "Ctrl+Home"
  # shellcheck disable=SC2046
  keys $(printf 'Down %.0s' $(seq 1 30))
  view_moved top down "thirty times Down"
  shot arrows
  keys ctrl+Home
  view_back top top-after-arrows "Ctrl+Home after the arrows"

  keys ctrl+f
  settle 0.3
  type_text zebra
  keys ctrl+g
  view_moved top found "Find Next"
  shot found
  type_text okapi
  keys ctrl+s
  wait_same_bytes "$doc" "$work/expected.md"
  close_and_expect_clean_exit
}
