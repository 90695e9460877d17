#!/usr/bin/env bash
# Sets up the machine, builds everything, runs the source checks and every
# test program under Wine, each in a virtual X display of its own so that tests can create windows,
# then the sanitizer builds and their tests. Ends with the time of each phase
# (also when one fails); scripts/slowest-tests.sh then lists the slowest tests
# of each program from the run's GoogleTest reports.
set -euo pipefail
here=$(dirname "$0")

names=()
times=()
current=
current_start=0
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
report() {
  local status=$? i
  if [ "$current" = "test programs" ]; then
    # A failed run's pictures are the ones most worth a look.
    "$here/contact-sheet.sh" || true
  fi
  if [ -n "$current" ]; then
    names+=("$current (failed)")
    times+=($((SECONDS - current_start)))
  fi
  echo "test: phase times, m:ss on $(nproc) cores"
  for i in "${!names[@]}"; do printf '  %-26s %s\n' "${names[$i]}" "$(minutes "${times[$i]}")"; done
  printf '  %-26s %s\n' all "$(minutes "$SECONDS")"
  exit "$status"
}
trap report EXIT
phase() { # name command...
  current=$1
  current_start=$SECONDS
  shift
  "$@"
  names+=("$current")
  times+=($((SECONDS - current_start)))
  current=
}

phase set-up "$here/setup.sh"
phase build "$here/build.sh"
source "$here/env.sh"
# The source checks: no include from a lower layer to a higher one (the
# table of OvkBasicLibs/README.md), no new clash between the members of a
# unity batch, and the checks' own tests.
checks() {
  python3 "$here/layer-check.py"
  python3 "$here/unity-clashes.py" "$CORVANE_BUILD"
  python3 "$here/checks-test.py"
}
phase checks checks
# Each test program runs in a Wine session and a virtual X display of its own
# (scripts/wine-test.sh, CTest's command for it), so they run side by side.
# Each writes its GoogleTest report into test-results/ of the build folder.
rm -rf "$CORVANE_BUILD/test-results" "$CORVANE_BUILD/sanitize/test-results" "$CORVANE_BUILD/sanitize-thread/test-results"
phase "test programs" ctest --test-dir "$CORVANE_BUILD" -j "$(nproc)" --output-on-failure "$@"
# The pictures of the windows the tests opened, twenty to a contact sheet
# (shots/sheets/, README "Tests"), to be looked at.
phase "contact sheets" "$here/contact-sheet.sh"
# The portable files and their tests again, natively under the address and
# undefined-behaviour sanitizers (cmake/sanitize/).
phase "sanitizer build" "$here/sanitize.sh" build
phase "sanitizer tests" "$here/sanitize.sh" test "$@"
# The tests that run threads over those files, under the thread sanitizer.
phase "thread sanitizer build" "$here/sanitize.sh" --thread build
phase "thread sanitizer tests" "$here/sanitize.sh" --thread test "$@"
