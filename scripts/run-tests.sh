#!/bin/sh
# Runs every test suite of a build folder under Wine: one X display of its own
# and one persistent wineserver for the whole run (a Wine start costs
# seconds), both stopped again at the end. Xvfb picks the display's number,
# so runs of several build folders may go at the same time.
set -eu
BUILD="$1"
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/scripts/wine-env.sh"
. "$ROOT/scripts/xvfb.sh"
wine_env "$BUILD/wineprefix"

# A server left from an earlier run would not stay.
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; xvfb_stop' EXIT
trap 'exit 130' INT TERM
xvfb_start
wine_prepare_prefix own-display
# Every window of the suites lives in one virtual desktop, as in the demo:
# a top-level window is then no X window of its own, and destroying one takes
# milliseconds instead of the two seconds Xvfb takes to let an X window go.
# The desktop is made when the first program starts, so the setting goes in
# while no program runs, and the persistent server starts after it.
"$WINELOADER" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
"$WINELOADER" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
"$WINESERVER" -w >/dev/null 2>&1 || true
"$WINESERVER" -p

cd "$BUILD"
# One suite at a time: they share one Wine desktop, and a window that one
# suite brings to the front would close another suite's open menu.
ctest --output-on-failure
