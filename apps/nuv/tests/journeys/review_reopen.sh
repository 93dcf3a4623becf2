# A document that carries a comment and a tracked change in its front
# matter: after it opens, the review panel shows both cards; an edit of
# another paragraph is saved with the review lines as they were, and
# opened again the change card still restores its own paragraph.

journey_review_reopen() {
  profile_seen
  local doc="$work/reviewed.nuv.md"
  printf -- '---\ntitle: Reviewed\ncomment: 1|Ann|Check the first paragraph\nrevision_v2: 2|modified|nuv-block:left\\|Second paragraph, as it was.\\n\\n|Bob\n---\n\n# Reviewed\n\nFirst paragraph.\n\nSecond paragraph, now.\n' >"$doc"
  start "$doc"
  click 28 831    # the reading lock in the status bar
  click 1252 56   # the inspector
  click 1105 115  # its review tab
  shot opened-comments
  click 1203 202  # the tracked changes
  shot opened-changes
  click 169 307   # the first paragraph
  keys End
  type_text " More."
  settle
  keys ctrl+s
  wait_line "$doc" '^First paragraph\. More\.$' 50
  shot edited
  printf -- '---\ntitle: Reviewed\ncomment: 1|Ann|Check the first paragraph\nrevision_v2: 2|modified|nuv-block:left\\|Second paragraph, as it was.\\n\\n|Bob\n---\n\n# Reviewed\n\nFirst paragraph. More.\n\nSecond paragraph, now.\n' >"$work/edited.md"
  same_bytes "$doc" "$work/edited.md"
  close_and_expect_clean_exit

  start "$doc"
  click 28 831
  click 1105 115
  shot reopened-comments
  click 1203 202
  shot reopened-changes
  click 1085 642  # Restore original on the change card
  keys ctrl+s
  wait_line "$doc" '^Second paragraph, as it was\.$' 50
  shot restored
  printf -- '---\ntitle: Reviewed\ncomment: 1|Ann|Check the first paragraph\n---\n\n# Reviewed\n\nFirst paragraph. More.\n\nSecond paragraph, as it was.\n' >"$work/restored.md"
  wait_same_bytes "$doc" "$work/restored.md"
  close_and_expect_clean_exit
}
