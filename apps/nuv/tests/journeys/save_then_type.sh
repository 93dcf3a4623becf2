# Ctrl+S in a long document and typing straight on: the file gets the text
# of the moment of Ctrl+S, the window keeps what was typed after it and
# shows the document unsaved (the star beside its name), and the next
# Ctrl+S writes that too; in Flow, then in Source.
journey_save_then_type() {
  profile_seen
  local doc="$work/long.md"
  {
    printf '# Notes\n\nFirst paragraph.\n\n'
    yes -- 'A paragraph of the long document, with words enough to fill most of a line.' | head -n 200000 | sed G
    printf 'Last paragraph.\n'
  } >"$doc"
  start "$doc"
  click 28 831  # the reading lock in the status bar
  click 600 139  # right of the first paragraph: the caret at its end
  type_text ' one'
  settle
  keys ctrl+s
  type_text ' two'
  wait_line "$doc" '^First paragraph\. one$' 100
  settle
  shot typed-after-save
  grep -q ' two' "$doc" && fail "the file holds what was typed after Ctrl+S"
  keys ctrl+s
  wait_line "$doc" '^First paragraph\. one two$' 100
  [ "$(grep -c '^A paragraph of the long document' "$doc")" = 200000 ] || fail "the paragraphs after the first changed"
  tail -n 1 "$doc" | grep -qx 'Last paragraph\.' || fail "the last paragraph changed"
  shot saved-again
  # The same in Source, at the end of the text.
  click 1196 58  # Source, among the view buttons of the unlocked document
  click 600 400
  keys ctrl+End Left  # the end of the last line, before the final line break
  type_text ' three'
  settle
  keys ctrl+s
  type_text ' four'
  wait_line "$doc" '^Last paragraph\. three$' 100
  settle
  shot source-typed-after-save
  grep -q ' four' "$doc" && fail "the file holds what was typed after Ctrl+S in Source"
  keys ctrl+s
  wait_line "$doc" '^Last paragraph\. three four$' 100
  head -n 3 "$doc" | tail -n 1 | grep -qx 'First paragraph\. one two' || fail "the first paragraph changed in Source"
  shot source-saved-again
  close_and_expect_clean_exit
}
