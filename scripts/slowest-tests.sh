#!/usr/bin/env bash
# Lists the slowest tests of every test program from the GoogleTest reports
# of the last run (test-results/ of the build folder and of the sanitizer
# build, written by scripts/test.sh or ctest): the programs by their time
# (the halves of a program, develop-1 and develop-2, count as one program),
# then each program's slowest tests with GoogleTest's own timings in seconds,
# the processor time the test program took meanwhile and its wait for the
# Linux tools.
#   scripts/slowest-tests.sh [COUNT (30)] [REPORT.xml | FOLDER ...]
set -euo pipefail
source "$(dirname "$0")/env.sh"
count=30
if [[ ${1:-} =~ ^[0-9]+$ ]]; then count=$1; shift; fi
[ $# -gt 0 ] || set -- "$CORVANE_BUILD/test-results" "$CORVANE_BUILD/sanitize/test-results"
reports=()
for a in "$@"; do
  if [ -d "$a" ]; then
    for f in "$a"/*.xml; do [ -f "$f" ] && reports+=("$f"); done
  elif [ -f "$a" ]; then
    reports+=("$a")
  fi
done
[ ${#reports[@]} -gt 0 ] || { echo "slowest-tests: no GoogleTest reports in $*" >&2; exit 1; }

# One line per test: program, seconds on the clock, processor seconds (the
# test program's threads), seconds waited for the Linux tools (both "-"
# when the report has none), Suite.Name.
tests=$(awk '
  function attr(line, key,   m) {
    if (match(line, " " key "=\"[^\"]*\"")) {
      m = substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
      gsub(/&quot;/, "\"", m); gsub(/&apos;/, "\047", m); gsub(/&lt;/, "<", m); gsub(/&gt;/, ">", m); gsub(/&amp;/, "\\&", m)
      return m
    }
    return ""
  }
  function emit() { if (test != "") printf "%s %s %s %s %s\n", program, time, cpu, host, test; test = "" }
  FNR == 1 { emit(); program = FILENAME; sub(/.*\//, "", program); sub(/\.xml$/, "", program); sub(/-.*/, "", program) }
  /<testcase / {
    emit()
    test = attr($0, "classname") "." attr($0, "name"); time = attr($0, "time"); cpu = "-"; host = "-"
    if ($0 ~ /\/>[ \t]*$/) emit()
  }
  /<property name="cpu_ms"/ && test != "" { cpu = sprintf("%.3f", attr($0, "value") / 1000) }
  /<property name="host_ms"/ && test != "" { host = sprintf("%.3f", attr($0, "value") / 1000) }
  /<\/testcase>/ { emit() }
  END { emit() }
' "${reports[@]}")

echo "Programs: seconds of their tests on the clock, of processor, waited for the tools; tests"
awk '{ t[$1] += $2; c[$1] += $3; h[$1] += $4; n[$1]++ }
  END { for (p in t) printf "%10.1f %10.1f %10.1f  %-22s %d\n", t[p], c[p], h[p], p, n[p] }' <<<"$tests" | sort -rn
awk '{ s += $2; c += $3; h += $4 } END { printf "%10.1f %10.1f %10.1f  all\n", s, c, h }' <<<"$tests"
for p in $(awk '{ t[$1] += $2 } END { for (p in t) printf "%f %s\n", t[p], p }' <<<"$tests" | sort -rn | awk '{ print $2 }'); do
  echo
  echo "$p, slowest $count (seconds on the clock, of processor, waited for the tools):"
  awk -v p="$p" '$1 == p { printf "%10.3f %10s %10s  %s\n", $2, $3, $4, $5 }' <<<"$tests" | sort -rn | head -n "$count"
done
