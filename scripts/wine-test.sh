#!/usr/bin/env bash
# Runs one test program under Wine in a session and a virtual X display of
# its own: scripts/wine-test.sh NAME PROGRAM [ARGUMENTS...] (CTest's command
# for each test program, see cmake/CorvaneTests.cmake).
#
# Test programs run side by side. On one display and one Wine session a
# window shown by one program takes the keyboard focus and the foreground
# from the others: the loser gets WM_CANCELMODE, which closes its open menu
# and ends its mouse capture, and the shared pointer moves under its tips.
# Each program therefore gets its own Wine prefix (made once from the base
# prefix and kept in the build folder's wine/), hence its own wineserver, and
# its own Xvfb. The prefixes belong to the build folder because the end of a
# session stops every Wine process of its prefix: another checkout (or a CI
# clone) testing the same program on the machine at the same time must not
# share it (its program would end at once, with status 0 and half its tests).
set -euo pipefail
name=$1
shift
source "$(dirname "$0")/env.sh"

base=$WINEPREFIX
sessions=$CORVANE_BUILD/wine
prefix=$sessions/$name
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$sessions"
  staging=$(mktemp -d "$sessions/.$name.XXXXXX")
  # The prefix is some 700 MB of Wine's own programs and libraries, which a
  # session only reads: those are shared as hard links (copied when the
  # build folder is on another file system). Everything else (the registry,
  # win.ini, the users' folders) is copied, since Wine rewrites some of
  # those files in place.
  if ! cp -al "$base/." "$staging/" 2>/dev/null; then
    rm -rf "$staging"
    mkdir "$staging"
    cp -a "$base/." "$staging/"
  fi
  find "$staging" -type f \
    ! -regex '.*\.\(dll\|exe\|sys\|drv\|ocx\|nls\|ds\|msstyles\|acm\|cpl\|tlb\)' \
    -exec sh -c 'for f; do cp -p "$f" "$f.copy" && mv -f "$f.copy" "$f"; done' sh {} +
  rm -rf "$prefix"
  mv -T "$staging" "$prefix"
fi
export WINEPREFIX=$prefix
# The fonts, also in a copy made before they were installed.
"$(dirname "$0")/wine-fonts.sh" "$prefix"

# Xvfb picks a free display number itself and writes it once it listens.
displayfile=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" \
  </dev/null >/dev/null 2>&1 &
xvfb=$!
keeper=
wm=
cleanup() {
  if [ -n "$keeper" ]; then kill "$keeper" 2>/dev/null || true; fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -f "$displayfile"
}
trap cleanup EXIT
for _ in $(seq 300); do
  [ -s "$displayfile" ] && break
  kill -0 "$xvfb" 2>/dev/null || { echo "wine-test: Xvfb did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$displayfile" ] || { echo "wine-test: Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$displayfile")

# An entry that asks for a window manager (CORVANE_TEST_WM=1) gets openbox on
# its display, as a person's desktop has one: it places, frames and focuses
# the program's windows, and Wine hands them to it. Without one, Wine's own
# frames and focus rules serve. The manager names itself on the root window
# once it manages the screen.
if [ "${CORVANE_TEST_WM:-0}" = 1 ]; then
  openbox --sm-disable </dev/null >/dev/null 2>&1 &
  wm=$!
  for _ in $(seq 300); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    kill -0 "$wm" 2>/dev/null || { echo "wine-test: the window manager did not start" >&2; exit 1; }
    sleep 0.1
  done
fi

# Wine starts its service processes from the first program of a session and
# they inherit its open files: a resident command interpreter, its output
# discarded, starts them, so that none holds the test's output open.
keep=$(mktemp -u)
mkfifo "$keep"
wine cmd.exe <"$keep" >/dev/null 2>&1 &
keeper=$!
exec 3>"$keep"
rm -f "$keep"
wine cmd.exe /c exit </dev/null >/dev/null 2>&1 3>&-
# Without a window manager Wine's X11 driver waits up to a second whenever a
# window with a caption is hidden, unless it hands no window to one; the
# driver reads that setting when it loads, so it is in place before the test
# program starts (the test support also sets it, too late for its own first
# run in a new prefix). With the manager above Wine hands it every window.
managed=N
if [ -n "$wm" ]; then managed=Y; fi
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d $managed /f </dev/null >/dev/null 2>&1 3>&- || true
# A program that crashes (a test program, or a program a test starts) ends
# with the crash's backtrace on its error output instead of waiting behind
# the crash dialog, which nobody here can close.
wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f </dev/null >/dev/null 2>&1 3>&- || true

# A GoogleTest report asked for (--gtest_output=xml:Z:/...) is written when
# the run has finished: a program that passes without one ended early.
report=
for a in "$@"; do
  case $a in --gtest_output=xml:[Zz]:/*) report=${a#--gtest_output=xml:?:} ;; esac
done
if [ -n "$report" ]; then rm -f "$report"; fi

status=0
wine "$@" 3>&- || status=$?
exec 3>&-
if [ $status -eq 0 ] && [ -n "$report" ] && [ ! -s "$report" ]; then
  echo "wine-test: $name ended without its report $report" >&2
  status=1
fi
exit $status
