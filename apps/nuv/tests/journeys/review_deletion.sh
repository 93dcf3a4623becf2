# A reviewed document: with change tracking on, the whole second of three
# paragraphs is selected and removed with two Backspaces, and the save
# writes that deletion (not the edit that emptied the paragraph) into the
# front matter. Opened again, the change card restores the paragraph, and
# the next save gives back the file as it was, byte for byte. Then Return,
# Return and typing leave an empty paragraph between, which the file does
# not hold: the saved change names the typed paragraph where the file has
# it, and restoring it gives the file back again.

journey_review_deletion() {
  profile_seen
  local doc="$work/three.nuv.md"
  printf -- '---\ntitle: Three paragraphs\n---\n\n# Review\n\nFirst paragraph stays.\n\nSecond paragraph goes.\n\nThird paragraph stays too.\n' >"$doc"
  cp "$doc" "$work/original.md"
  start "$doc"
  click 28 831    # the reading lock in the status bar
  click 1252 56   # the inspector, which stays shown on the next start
  wait_line "$profile/settings.conf" '^show_right_sidebar=true$' 30
  review_changes
  click 1080 368  # Start tracking
  click 200 337   # the second paragraph
  keys End shift+Home BackSpace BackSpace
  settle
  shot deleted
  keys ctrl+s
  wait_line "$doc" '^revision_v2: 2\|deleted\|nuv-block:left\\\|Second paragraph goes\.' 50
  grep -q 'modified' "$doc" && fail "the saved front matter still holds the emptied paragraph: $(cat "$doc")"
  printf -- '---\ntitle: Three paragraphs\nrevision_v2: 2|deleted|nuv-block:left\\|Second paragraph goes.\\n\\n|Reviewer\n---\n\n# Review\n\nFirst paragraph stays.\n\nThird paragraph stays too.\n' >"$work/deleted.md"
  same_bytes "$doc" "$work/deleted.md"
  close_and_expect_clean_exit

  # Opened again, the card is the deletion; restoring it brings the
  # paragraph back in its place.
  start "$doc"
  click 28 831
  review_changes
  shot reopened
  click 1188 606  # Restore block on the deletion's card
  keys ctrl+s
  wait_same_bytes "$doc" "$work/original.md"
  shot restored
  close_and_expect_clean_exit

  start "$doc"
  click 28 831
  review_changes
  click 1080 368  # Start tracking
  click 200 308   # the first paragraph
  keys End Return Return
  type_text 'Typed after two returns.'
  settle
  shot two-returns
  keys ctrl+s
  wait_line "$doc" '^revision_v2: 2\|inserted\|nuv-block:left\\\|Typed after two returns\.' 50
  [ "$(grep -c '^revision_v2:' "$doc")" = 1 ] || fail "the empty paragraph is in the saved front matter: $(cat "$doc")"
  close_and_expect_clean_exit
  start "$doc"
  click 28 831
  review_changes
  shot two-returns-reopened
  click 1144 444  # Restore all
  keys ctrl+s
  wait_same_bytes "$doc" "$work/original.md"
  close_and_expect_clean_exit
}
