# A document with unsaved edits whose file another program changes on
# another line: Compare shows both versions, "Apply clean disk merge" takes
# the disk's edit into the document and closes the view, and Ctrl+S writes a
# file that holds both edits.
journey_external_merge() {
  profile_seen
  local doc="$work/notes.md"
  printf '# Notes\n\nFirst paragraph.\n\nLast paragraph.\n' >"$doc"
  printf '# Notes mine\n\nFirst paragraph.\n\nLast paragraph, theirs.\n' >"$work/expected.md"
  edit_then_change_outside "$doc"
  settle 1       # the merge plan follows the notice
  shot notice
  click 157 831  # Compare
  shot compare
  click 340 785  # Apply clean disk merge
  shot merged
  keys ctrl+s
  wait_same_bytes "$doc" "$work/expected.md"
  settle 1.5     # the next poll finds the file as saved: the notice goes
  shot saved
  close_and_expect_clean_exit
}
