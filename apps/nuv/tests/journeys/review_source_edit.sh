# A reviewed document of eight paragraphs: with change tracking on, the
# seventh paragraph is edited in Flow, then in Source the fifth paragraph's
# line is deleted. Back in Flow the change still names the seventh
# paragraph, and the save writes its index where the file now has it.
# Opened again, Restore all gives the seventh paragraph back and leaves the
# deletion made in Source, byte for byte.

journey_review_source_edit() {
  profile_seen
  local doc="$work/eight.nuv.md"
  local body='# Source edits\n\nPara one.\n\nPara two.\n\nPara three.\n\nPara four.\n\nPara five.\n\nPara six.\n\nPara seven.\n\nPara eight.\n'
  local without_five='# Source edits\n\nPara one.\n\nPara two.\n\nPara three.\n\nPara four.\n\nPara six.\n\nPara seven.\n\nPara eight.\n'
  printf -- "---\ntitle: Eight paragraphs\n---\n\n$body" >"$doc"
  start "$doc"
  start_tracking
  click 200 482   # the seventh paragraph
  keys End
  type_text " More."
  settle
  shot edited
  click 1194 57   # Source (the view buttons stand further left beside the open inspector)
  # The fifth paragraph's line: below the front matter (now with the change)
  # and the heading.
  keys ctrl+Home
  for _ in $(seq 1 15); do keys Down; done
  keys Home shift+Down shift+Down BackSpace
  settle
  shot source-deleted
  click 1161 57   # Flow
  shot back-in-flow
  keys ctrl+s
  wait_line "$doc" '^Para seven\. More\.$' 50
  grep -q '^Para five\.$' "$doc" && fail "the Source deletion was not saved: $(cat "$doc")"
  wait_line "$doc" '^revision_v2: 6\|modified\|nuv-block:left\\\|Para seven\.' 50
  close_and_expect_clean_exit

  start "$doc"
  click 28 831
  click 1105 115
  click 1203 202
  shot reopened
  click 1144 444  # Restore all
  keys ctrl+s
  printf -- "---\ntitle: Eight paragraphs\n---\n\n$without_five" >"$work/restored.md"
  wait_same_bytes "$doc" "$work/restored.md"
  shot restored
  close_and_expect_clean_exit
}
