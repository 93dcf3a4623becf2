#!/bin/sh
# Gathers the Markdown files that installed packages keep under
# /usr/share/doc into one folder (argument 1), decompressing .gz copies, for
# the real-document harnesses. At most 200 files of at most 256 KiB; an empty
# folder when there are none (the harnesses then skip).
set -u
out="$1"
rm -rf "$out"
mkdir -p "$out"
n=0
find /usr/share/doc -type f \( -name '*.md' -o -name '*.md.gz' -o -name '*.markdown' -o -name '*.markdown.gz' \) \
  -size -256k 2>/dev/null | LC_ALL=C sort | while IFS= read -r f; do
  [ "$n" -ge 200 ] && break
  n=$((n + 1))
  name=${f#/usr/share/doc/}
  name=${name%.gz}
  name=$(printf '%s' "$name" | tr '/' '_')
  case "$f" in
    *.gz) gzip -dc -- "$f" > "$out/$name" 2>/dev/null || rm -f "$out/$name" ;;
    *) cp -- "$f" "$out/$name" 2>/dev/null || true ;;
  esac
done
exit 0
