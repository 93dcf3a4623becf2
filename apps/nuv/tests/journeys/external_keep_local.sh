# A document with unsaved edits whose file another program changes: the
# notice comes, "Keep local" dismisses the disk version (the notice does not
# come back), and Ctrl+S writes the user's own version over it.
journey_external_keep_local() {
  profile_seen
  local doc="$work/notes.md"
  printf '# Notes\n\nFirst paragraph.\n\nLast paragraph.\n' >"$doc"
  printf '# Notes mine\n\nFirst paragraph.\n\nLast paragraph.\n' >"$work/expected.md"
  edit_then_change_outside "$doc"
  shot notice
  click 785 831  # Keep local
  view_shot kept "$status_area"
  settle 2       # a few polls: the dismissed version stays dismissed
  view_back kept still "the notice came back after Keep local" "$status_area"
  shot kept
  keys ctrl+s
  wait_same_bytes "$doc" "$work/expected.md"
  settle 1.5     # the next poll finds the file as saved: the notice goes
  shot saved
  close_and_expect_clean_exit
}
