# Documents handed over by later starts while the window has unsaved edits:
# each start waits for how the window's question about them ends and for
# the open itself. It ends with status 0 only when its document opened, with
# status 1 and the reason otherwise: after Cancel, after Don't Save when the
# window then refuses the file, and when a later start takes its place.

# Hands document $1 over from a start of its own in the background; its
# output and status land in $work/start-<name of $1>.out and .code.
hand_over() {
  local name
  name=$(basename "$1")
  rm -f "$work/start-$name.out" "$work/start-$name.code"
  ( timeout 100 "$NUV" "$1" >"$work/start-$name.out" 2>&1; echo $? >"$work/start-$name.code" ) &
}

# Waits up to 10 s for the start that handed $1 over to end and checks that
# it ended with status $2 saying $3 (a glob; anything when empty).
expect_start_end() {
  local name code why
  name=$(basename "$1")
  for _ in $(seq 1 100); do
    [ -s "$work/start-$name.code" ] && break
    sleep 0.1
  done
  [ -s "$work/start-$name.code" ] || fail "the start with $name did not end"
  code=$(cat "$work/start-$name.code")
  why=$(cat "$work/start-$name.out")
  [ "$code" = "$2" ] || fail "the start with $name ended with status $code, not $2: $why"
  # shellcheck disable=SC2053
  [[ -z "$3" || "$why" == $3 ]] || fail "the start with $name did not say why: $why"
}

# The start that handed $1 over still waits.
expect_start_waits() {
  [ -e "$work/start-$(basename "$1").code" ] && fail "the start with $(basename "$1") ended while the question is open"
  true
}

# Makes the document unsaved: " More." at the end of its paragraph.
edit_paragraph() {
  click 402 211
  keys End
  type_text "$1"
  settle
}

journey_unsaved_hand_over() {
  profile_seen
  printf '# First\n\nThe first document.\n' >"$work/first.md"
  printf '# Good\n\nA good document.\n' >"$work/good.md"
  printf '# Next\n\nThe next document.\n' >"$work/next.md"
  printf '# Last\n\nThe last document.\n' >"$work/last.md"
  printf '# Binary\n\0\0\0\n' >"$work/binary.md"
  start "$work/first.md"
  wait_line "$profile/recent_files.json" 'first\.md' 50
  click 28 831  # the lock beside the file name
  edit_paragraph " More."
  # Cancel: the document stays, and so does the window's document.
  hand_over "$work/binary.md"
  wait_window "$pid" 100 '^Unsaved changes$' >/dev/null
  settle
  expect_start_waits "$work/binary.md"
  answer_dialog "Unsaved changes" "Tab Tab Return"
  expect_start_end "$work/binary.md" 1 "*Open failed: $work/binary.md: Action canceled; document preserved*"
  # Don't Save, and the window refuses the file it reads.
  hand_over "$work/binary.md"
  answer_dialog "Unsaved changes" "Tab Return"
  expect_start_end "$work/binary.md" 1 \
    "*Open failed: $work/binary.md: *the file holds binary data, not Markdown text*"
  shot refused-after-dont-save
  grep -q 'binary\.md' "$profile/recent_files.json" && fail "the binary file was opened"
  # Two starts in turn: the later takes the question, the earlier is told.
  hand_over "$work/next.md"
  wait_window "$pid" 100 '^Unsaved changes$' >/dev/null
  hand_over "$work/good.md"
  expect_start_end "$work/next.md" 1 "*Open failed: $work/next.md: another document asked for later is opened instead*"
  expect_start_waits "$work/good.md"
  # Save: the edit is written, then the document asked for opens.
  answer_dialog "Unsaved changes" "Return"
  expect_start_end "$work/good.md" 0 ""
  grep -q 'The first document\. More\.' "$work/first.md" || fail "Save did not write the edit: $(cat "$work/first.md")"
  wait_line "$profile/recent_files.json" 'good\.md' 50
  # Without unsaved edits the start ends as soon as the document is open.
  hand_over "$work/next.md"
  expect_start_end "$work/next.md" 0 ""
  wait_line "$profile/recent_files.json" 'next\.md' 50
  shot next-opened
  # Don't Save with a document the window opens (the window stays unlocked).
  edit_paragraph " Dropped."
  hand_over "$work/last.md"
  answer_dialog "Unsaved changes" "Tab Return"
  expect_start_end "$work/last.md" 0 ""
  wait_line "$profile/recent_files.json" 'last\.md' 50
  grep -q 'Dropped' "$work/next.md" && fail "Don't Save wrote the edit"
  kill -0 "$pid" 2>/dev/null || fail "the running editor ended"
  close_and_expect_clean_exit
}
