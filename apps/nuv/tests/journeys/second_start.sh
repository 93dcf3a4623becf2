# A second start with a document while the editor runs: it hands the
# document over and ends at once, the running window opens it (it joins the
# recent files), and a folder or a file that is no document is refused
# without opening anything.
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
  timeout 10 "$NUV" "$work/notes.txt" || fail "the start with a text file did not end (status $?)"
  settle
  grep -q 'notes\.txt' "$profile/recent_files.json" && fail "a file that is no document was opened"
  kill -0 "$pid" 2>/dev/null || fail "the running editor ended"
  [ -S "$XDG_RUNTIME_DIR/nuv-open.sock" ] || fail "the editor does not listen for other starts"
  close_window
  wait_exit
  [ "$status" = 0 ] || fail "the program ended with status $status after the close"
  [ -e "$XDG_RUNTIME_DIR/nuv-open.sock" ] && fail "the socket was left behind"
  true
}
