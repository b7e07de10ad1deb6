#!/bin/sh
# Prints the name of the X display kept for one Wine prefix, starting an Xvfb
# for it when none runs. The suites' wrapper uses it when no display is set
# (a suite run by hand, or ctest without scripts/run-tests.sh): a prefix's
# persistent wineserver keeps its desktop on one display, so the display stays
# from call to call. Xvfb picks a free number itself; which one the prefix
# has is written down in the prefix, and callers at the same moment wait for
# each other on a lock there.
#
#   scripts/xvfb-ensure.sh <wine prefix>
set -eu
STATE="$1"
mkdir -p "$STATE"
exec 9>"$STATE/.xvfb.lock"
flock 9
running() {
  [ -f "$STATE/.xvfb" ] || return 1
  read -r num pid <"$STATE/.xvfb" || return 1
  [ -n "$num" ] && [ -n "$pid" ] && [ -S "/tmp/.X11-unix/X$num" ] && kill -0 "$pid" 2>/dev/null
}
if ! running; then
  # shellcheck source=xvfb.sh
  . "$(dirname "$0")/xvfb.sh"
  xvfb_start
  echo "${DISPLAY#:} $XVFB_PID" >"$STATE/.xvfb"
fi
read -r num pid <"$STATE/.xvfb"
echo ":$num"
