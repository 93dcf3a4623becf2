# A second start with a document while the editor runs: it hands the
# document over and ends at once, the running window opens it (it joins the
# recent files). A folder, a file that is no document or one that does not
# exist is refused without opening anything: the second start says why and
# ends with status 1, and the running window shows "Open failed: …". So is
# a file that the window itself refuses once it reads it (too large, binary
# data). Quick starts while the window has unsaved edits share one question
# about them, which opens the document asked for last: each start waits
# until a later one takes its place (status 1) or its document opens.
# Waits up to 10 s for quick start $1 to end, with status $2.
quick_ended() {
  for _ in $(seq 1 100); do
    [ -s "$work/quick$1.code" ] && break
    sleep 0.1
  done
  [ "$(cat "$work/quick$1.code" 2>/dev/null)" = "$2" ] ||
    fail "the quick start $1 ended with status $(cat "$work/quick$1.code" 2>/dev/null), not $2"
}

journey_second_start() {
  profile_seen
  printf '# First\n\nThe first document.\n' >"$work/first.md"
  printf '# Second\n\nThe second document.\n' >"$work/second.md"
  printf 'not a document\n' >"$work/notes.txt"
  start "$work/first.md"
  wait_line "$profile/recent_files.json" 'first\.md' 50
  timeout 10 "$NUV" "$work/second.md" || fail "the second start did not hand its document over (status $?)"
  wait_line "$profile/recent_files.json" 'second\.md' 50
  shot handed-over
  local why status_line=1100x40+0+810
  view_shot before-refusal "$status_line"
  why=$(timeout 10 "$NUV" "$work/missing.md" 2>&1)
  local code=$?
  [ "$code" = 1 ] || fail "the start with a missing file ended with status $code, not 1"
  [[ "$why" == *"Open failed: $work/missing.md: No such file or directory"* ]] ||
    fail "the start with a missing file did not say why: $why"
  view_moved before-refusal after-refusal "the status line after the refused start" "$status_line"
  shot refused-missing
  why=$(timeout 10 "$NUV" "$work/notes.txt" 2>&1)
  code=$?
  [ "$code" = 1 ] || fail "the start with a text file ended with status $code, not 1"
  [[ "$why" == *"Open failed: $work/notes.txt: it is not a document"* ]] ||
    fail "the start with a text file did not say why: $why"
  settle
  shot refused-text
  grep -q 'notes\.txt' "$profile/recent_files.json" && fail "a file that is no document was opened"
  # Refused by the window's own read: the start waits for it and says why.
  printf '# Binary\n\0\0\0\n' >"$work/binary.md"
  truncate -s 140000000 "$work/big.md"
  why=$(timeout 60 "$NUV" "$work/binary.md" 2>&1)
  code=$?
  [ "$code" = 1 ] || fail "the start with a binary file ended with status $code, not 1"
  [[ "$why" == *"Open failed: $work/binary.md: "*"the file holds binary data, not Markdown text"* ]] ||
    fail "the start with a binary file did not say why: $why"
  why=$(timeout 60 "$NUV" "$work/big.md" 2>&1)
  code=$?
  [ "$code" = 1 ] || fail "the start with a file over the size limit ended with status $code, not 1"
  [[ "$why" == *"Open failed: $work/big.md: "*"the file is larger than"* ]] ||
    fail "the start with a file over the size limit did not say why: $why"
  settle
  shot refused-by-the-window
  # Unsaved edits, then five documents handed over in quick succession: one
  # question at a time, and the last document is the one opened.
  click 28 831  # the lock beside the file name (no side panel in the reading view)
  click 402 211  # the end of the paragraph
  keys End
  type_text " More."
  settle
  local n
  for n in 1 2 3 4 5; do printf '# Quick %s\n' "$n" >"$work/quick$n.md"; done
  for n in 1 2 3 4 5; do
    ( timeout 60 "$NUV" "$work/quick$n.md" >/dev/null 2>&1; echo $? >"$work/quick$n.code" ) &
    # In turn: the start before is told once this one takes its place.
    [ "$n" = 1 ] && wait_window "$pid" 100 '^Unsaved changes$' >/dev/null
    [ "$n" = 1 ] || quick_ended $((n - 1)) 1
  done
  settle
  [ -e "$work/quick5.code" ] && fail "the last quick start ended before the question was answered"
  local questions
  questions=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Unsaved changes$' 2>/dev/null | wc -l)
  [ "$questions" = 1 ] || fail "$questions questions about the unsaved changes are shown, not one"
  shot one-question
  answer_dialog "Unsaved changes" "Tab Return"
  wait_line "$profile/recent_files.json" 'quick5\.md' 50
  quick_ended 5 0
  grep -Eq 'quick[1-4]\.md' "$profile/recent_files.json" && fail "a document asked for before the last was opened"
  shot last-opened
  xdotool search --all --onlyvisible --pid "$pid" --name '^Unsaved changes$' >/dev/null 2>&1 &&
    fail "a question about the unsaved changes is still shown"
  kill -0 "$pid" 2>/dev/null || fail "the running editor ended"
  local sockets=("$XDG_RUNTIME_DIR"/nuv-open-*.sock)
  [ -S "${sockets[0]}" ] || fail "the editor does not listen for other starts"
  close_and_expect_clean_exit
  [ -e "${sockets[0]}" ] && fail "the socket was left behind"
  true
}
