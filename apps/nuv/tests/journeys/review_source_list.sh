# A reviewed document whose comment is on a list item: in Source an item is
# added above it and the item takes in the one below it. Back in Flow the
# comment's card still names that item, and the save writes the index the
# item now has.

journey_review_source_list() {
  profile_seen
  local doc="$work/listed.nuv.md"
  printf -- '---\ntitle: Listed\ncomment: 2|Ann|Check the notes\n---\n\n# Listed\n\nIntro paragraph.\n\n- Ship the release notes today\n- Tag it\n\nEnd paragraph.\n' >"$doc"
  start "$doc"
  click 28 831    # the reading lock in the status bar
  click 1252 56   # the inspector
  click 1105 115  # its review tab
  shot opened
  click 1194 57   # Source (the view buttons stand further left beside the open inspector)
  # The blank line under "Intro paragraph.", below the front matter and the
  # heading: a new item there, then the commented item takes in the next.
  keys ctrl+Home
  for _ in $(seq 1 8); do keys Down; done
  keys End Return
  keys minus space
  type_text "Write the draft"
  keys Down End
  type_text " "
  keys Delete
  settle
  shot source-edited
  click 1161 57   # Flow
  shot back-in-flow
  keys ctrl+s
  wait_line "$doc" '^- Ship the release notes today - Tag it$' 50
  printf -- '---\ntitle: Listed\ncomment: 3|Ann|Check the notes\n---\n\n# Listed\n\nIntro paragraph.\n\n- Write the draft\n- Ship the release notes today - Tag it\n\nEnd paragraph.\n' >"$work/edited.md"
  wait_same_bytes "$doc" "$work/edited.md"
  close_and_expect_clean_exit
}
