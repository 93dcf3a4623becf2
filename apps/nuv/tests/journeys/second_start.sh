# A second start with a document while the editor runs: it hands the
# document over and ends at once, the running window opens it (it joins the
# recent files). A folder, a file that is no document or one that does not
# exist is refused without opening anything: the second start says why and
# ends with status 1, and the running window shows "Open failed: …".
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
  kill -0 "$pid" 2>/dev/null || fail "the running editor ended"
  local sockets=("$XDG_RUNTIME_DIR"/nuv-open-*.sock)
  [ -S "${sockets[0]}" ] || fail "the editor does not listen for other starts"
  close_and_expect_clean_exit
  [ -e "${sockets[0]}" ] && fail "the socket was left behind"
  true
}
