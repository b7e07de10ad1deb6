#!/usr/bin/env bash
# Takes the pictures of the toasts of the running client: the demo of
# `make run` on an Xvfb of its own, where Echo Bot signs off, on and off
# again (the server's control channel), so that three toasts stack at the
# bottom right; the middle one is closed with its close box and the next
# toast, finding slot 3 held, takes slot 4 above the others; and once
# "Duration" (ten seconds) is over the first closes by itself.
#
#   scripts/toasts-live-screenshot.sh <64-bit build folder> [folder for the pictures]
#
# The pictures go to docs/toasts-live-1-three.png, -2-middle-closed.png and
# -3-first-expired.png unless another folder is named. Environment:
# VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs}"
RUN_DIR="$BUILD/run-toasts-live"
TAG=toasts-live
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

# The bottom right part of Wine's 1024 x 768 desktop, where the toasts stack.
CUT=(-left 800 -top 300 -width 224 -height 468)
# The middle toast's close box: the second slot from the bottom right (the
# taskbar of Wine's desktop leaves the work area whole).
MIDDLE_CLOSE="${VLM_MIDDLE_CLOSE:-990 572}"

prepare_picture_run
start_picture_client || exit 1
# The demo's buddies sign on just after the demo account, each with a
# toast of its own: time for the list to arrive and for those toasts to go.
sleep 13

START=$(date +%s.%N)
# Sleeps until $1 seconds after START.
at() {
  local left
  left="$(awk -v s="$START" -v t="$1" -v now="$(date +%s.%N)" 'BEGIN { d = s + t - now; print (d > 0 ? d : 0) }')"
  sleep "$left"
}
shot() {
  screenshot "$RUN_DIR/$1.png"
  pngtopnm "$RUN_DIR/$1.png" | pnmcut "${CUT[@]}" | pnmtopng >"$OUT/toasts-live-$1.png"
  say "$OUT/toasts-live-$1.png"
}

control "signoff \"$DEMO_BUDDY\"" >/dev/null
at 1.5
control "signon \"$DEMO_BUDDY\"" >/dev/null
at 3
control "signoff \"$DEMO_BUDDY\"" >/dev/null
at 4.5
shot 1-three
# shellcheck disable=SC2086
xdotool mousemove $MIDDLE_CLOSE click 1
at 6
control "signon \"$DEMO_BUDDY\"" >/dev/null
at 8
shot 2-middle-closed
# The first toast came at 0 and goes after ten seconds; the third stays
# until 13.
at 11.5
shot 3-first-expired
