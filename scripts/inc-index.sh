#!/usr/bin/env bash
# Writes OvkBasicLibs/inc/README.md: one line per header, the first sentence
# of the comment that opens it (the family's responsibility). Run it after
# adding a header or changing its opening comment.
set -euo pipefail
cd "$(dirname "$0")/.."
inc=OvkBasicLibs/inc
{
  cat <<'HEAD'
# OvkBasicLibs/inc

The imaging library's headers, one per class family; each opens with a line on
the family's responsibility. The list below is made from those lines by
`scripts/inc-index.sh` (run it after adding a header). Which folder holds a
family's sources is in the README of each subsystem folder.

HEAD
  for h in "$inc"/*.h; do
    awk -v name="$(basename "$h")" '
      /^#(ifndef|define)/ && !started { next }
      /^\/\/ ?/ { started = 1; line = $0; sub(/^\/\/ ?/, "", line);
                  if (line == "") { if (text != "") exit; next }
                  text = text (text == "" ? "" : " ") line; next }
      { if (started || text != "") exit }
      END {
        s = text
        # The first sentence: up to a full stop that ends a word and is
        # followed by a space or the end.
        if (match(s, /[a-z0-9)"][.]( |$)/)) s = substr(s, 1, RSTART + 1)
        printf "- `%s`: %s\n", name, s
      }' "$h"
  done
} > "$inc/README.md"
