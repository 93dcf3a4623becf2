# Following the outline of a long document, in Flow and in Pages: choosing
# its last heading brings that heading into view, choosing the title brings
# the top back; once unlocked, what is typed after choosing a heading goes
# into that heading, and the save changes nothing else of the file.

# Rows of the outline (the locked window): the title and the last heading.
outline_title() { click 85 202; }
outline_last() { click 85 504; }

journey_follow_outline() {
  profile_seen 'editor_mode=meta
'
  local doc view
  doc=$(long_document)
  sed 's/^## Section 5$/## Section 5 revisited/' "$doc" >"$work/expected.md"
  start "$doc"
  for view in flow pages; do
    [ "$view" = pages ] && view_pages
    view_shot "$view-top"
    outline_last
    view_moved "$view-top" "$view-end" "$view, the outline's last heading"
    shot "$view-end"
    outline_title
    view_back "$view-top" "$view-top-again" "$view, the outline's title"
  done

  # Unlocked (the editing toolbar moves the outline 5 px down): "Section 5".
  view_flow
  unlock
  click 85 375
  view_moved flow-top flow-section "Flow, the outline's fifth section"
  keys End
  type_text " revisited"
  keys ctrl+s
  wait_same_bytes "$doc" "$work/expected.md"
  close_and_expect_clean_exit
}
