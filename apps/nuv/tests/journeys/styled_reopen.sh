# A plain document whose style was chosen and saved before opens again in
# that style: the style association in the per-user folder names a built-in
# style for it; an edit and Ctrl+S keep the association and the file's bytes
# change only where the text was typed.

journey_styled_reopen() {
  profile_seen 'editor_mode=meta
'
  local doc expected key
  doc="$work/styled.md"
  expected="$work/expected.md"
  printf '# Styled title\n\nA paragraph in the report style.\n' >"$doc"
  key=$(realpath "$doc")
  printf '{\n  "%s": "builtin-report"\n}\n' "$key" >"$profile/document-styles.json"
  start "$doc"
  settle 1.5
  shot reopened
  unlock
  # The end of the paragraph, in the report style's serif face.
  click 400 221
  keys End
  type_text " Kept."
  settle
  keys ctrl+s
  printf '# Styled title\n\nA paragraph in the report style. Kept.\n' >"$expected"
  wait_same_bytes "$doc" "$expected"
  shot saved
  wait_line "$profile/document-styles.json" '"builtin-report"' 30
}
