# Documents named by relative paths: opened from its folder as "nuv
# rich.md", a document exports a package that holds its picture (the window
# knows the document's folder); a second start from another folder hands its
# relative path over as the same file.
journey_relative_paths() {
  profile_seen
  mkdir -p "$work/notes" "$work/other"
  cp "$DATA/reference-picture.png" "$work/notes/photo.png"
  printf '# Rich\n\nA photo:\n\n![Photo](photo.png)\n\nThe end.\n' >"$work/notes/rich.md"
  printf '# Second\n\nThe second document.\n' >"$work/other/second.md"
  cd "$work/notes" || fail "no folder"
  start rich.md
  wait_line "$profile/recent_files.json" "\"$work/notes/rich\\.md\"" 50

  # File > Export > NUV Package…, saved under the name the dialog offers.
  click 68 19
  xdotool mousemove --window "$window" 90 341 click 1
  settle 0.5
  xdotool mousemove --window "$window" 389 345
  settle 0.3
  xdotool mousemove --window "$window" 389 460 click 1
  answer_dialog "Save As"
  for _ in $(seq 1 50); do [ -s "$work/notes/rich.nuvpack" ] && break; sleep 0.1; done
  shot exported
  [ -s "$work/notes/rich.nuvpack" ] || fail "the package was not written"
  unzip -p "$work/notes/rich.nuvpack" document.nuv.md | grep -q '!\[Photo\](assets/' ||
    fail "the package's document does not show its picture: $(unzip -p "$work/notes/rich.nuvpack" document.nuv.md)"
  unzip -p "$work/notes/rich.nuvpack" 'assets/*' | cmp -s - "$work/notes/photo.png" ||
    fail "the package does not hold the picture: $(unzip -l "$work/notes/rich.nuvpack")"

  # A second start in another folder, with a path relative to it.
  cd "$work" || fail "no folder"
  timeout 10 "$NUV" other/second.md || fail "the second start did not hand its document over (status $?)"
  wait_line "$profile/recent_files.json" "\"$work/other/second\\.md\"" 50
  shot handed-over
  close_and_expect_clean_exit
}
