# Typing into a new document, a SIGKILL once the recovery copy holds the
# text, and the restore from the start-up offer of the next start; the
# restored window takes the copy over and writes it again with the text.
journey_untitled_recovery() {
  profile_seen 'editor_mode=meta
'
  local typed="Typed before the crash" copy restored
  start
  # New document: its first paragraph takes the keyboard focus.
  keys ctrl+n
  settle 0.5
  type_text "$typed"
  copy=$(recovery_copy "$typed" "$pid")
  [ -n "$copy" ] || fail "no recovery copy with the typed text was written"
  crash
  [ -f "$copy" ] || fail "the recovery copy did not survive the crash"
  start
  answer_dialog "Recover unsaved work"
  restored=$(recovery_copy "$typed" "$pid")
  [ "$restored" = "$copy" ] || fail "the copy was not restored into the new window"
  shot restored
}
