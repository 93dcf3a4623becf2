# The table of contents from its dialog: the outline's "Table of contents…"
# opens it over the window; "2" and Enter insert a linked list of the
# headings through H2 after the title, which the save writes; opened again
# it updates that list, Down choosing H3; Esc closes it without a change.
journey_contents_dialog() {
  profile_seen 'editor_mode=meta
'
  local doc
  printf '# Guide\n\nIntro.\n\n## Setup\n\nText.\n\n### Detail\n\nFine print.\n\n## Use\n\nMore.\n' >"$work/guide.md"
  doc="$work/guide.md"
  start "$doc"
  unlock
  click 83 153
  shot insert-dialog
  keys 2 Return
  settle
  shot inserted
  keys ctrl+s
  wait_line "$doc" '^<!-- toc depth=2 ' 50
  grep -q '(#setup)' "$doc" || fail "the inserted contents do not list Setup"
  grep -q '(#detail)' "$doc" && fail "the contents through H2 list the H3 heading Detail"
  click 83 153
  shot update-dialog
  keys Down Return
  settle
  shot updated
  keys ctrl+s
  # The list through H3 after the title, the rest of the file as it was.
  printf '# Guide\n\n<!-- toc depth=3 hash=056451825feb0900 -->\n\n**Contents**\n\n- [Setup](#setup)\n    - [Detail](#detail)\n- [Use](#use)\n\n<!-- /toc -->\n\nIntro.\n\n## Setup\n\nText.\n\n### Detail\n\nFine print.\n\n## Use\n\nMore.\n' >"$work/after-update.md"
  wait_same_bytes "$doc" "$work/after-update.md"
  # Esc closes the dialog: the depth chosen there is not applied.
  click 83 153
  keys 1 Escape
  settle
  shot closed
  keys ctrl+s
  settle
  same_bytes "$doc" "$work/after-update.md"
  close_and_expect_clean_exit
}
