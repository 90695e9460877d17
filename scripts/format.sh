#!/usr/bin/env bash
# Formats C and C++ files with the root .clang-format: the files named on the
# command line, or else every source file the working tree changes against
# HEAD (staged, unstaged and new).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 0 ]; then
  files=("$@")
else
  mapfile -t files < <( { git diff --name-only HEAD --diff-filter=ACMR; git ls-files --others --exclude-standard; } |
    grep -E '\.(c|cpp|h)$' | sort -u)
fi
[ ${#files[@]} -gt 0 ] || exit 0
clang-format -i "${files[@]}"
