# A reviewed document of eight paragraphs, change tracking on: the seventh
# paragraph is edited in Flow, then a paragraph is added above it.
# In Source, Ctrl+Z takes the added paragraph back (an edit made in Flow
# before Source was entered) and the last paragraph is edited there. Back
# in Flow the change still names the seventh paragraph, and the save
# writes the index it has in the file.

journey_review_source_undo() {
  profile_seen
  local doc="$work/eight.nuv.md"
  local body='# Source undo\n\nPara one.\n\nPara two.\n\nPara three.\n\nPara four.\n\nPara five.\n\nPara six.\n\nPara seven.\n\nPara eight.\n'
  printf -- "---\ntitle: Eight paragraphs\n---\n\n$body" >"$doc"
  start "$doc"
  start_tracking
  click 200 482   # the seventh paragraph
  keys End
  type_text " More."
  click 200 358   # the third paragraph (below the front matter shown)
  keys End Return
  type_text "A"
  settle
  shot added
  click 1194 57   # Source
  settle
  keys ctrl+z ctrl+z
  settle
  shot undone-in-source
  keys ctrl+End Up End
  type_text " Last."
  settle
  click 1161 57   # Flow
  shot back-in-flow
  keys ctrl+s
  wait_line "$doc" '^Para eight\. Last\.$' 50
  grep -q '^A$' "$doc" && fail "the undo in Source did not take the added paragraph back: $(cat "$doc")"
  wait_line "$doc" '^Para seven\. More\.$' 50
  wait_line "$doc" '^revision_v2: 7\|modified\|nuv-block:left\\\|Para seven\.' 50
  close_and_expect_clean_exit
}
