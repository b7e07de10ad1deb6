#!/usr/bin/env bash
# Takes the picture of the buddy list with status texts for the README: the
# demo of `make run` on an Xvfb of its own, with the list set to show status
# messages and buddy icons, and the demo buddies given a status text (one
# with a link) through the local server's control channel once the demo
# account is on line.
#
#   scripts/status-text-screenshot.sh <64-bit build folder> [picture]
#
# The picture goes to docs/buddy-status-text.png unless named.
# Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs/buddy-status-text.png}"
RUN_DIR="$BUILD/run-status-text"
TAG=status-text
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

prepare_picture_run
# The list's switches, as the View menu would store them.
printf '[Settings.BL]\r\nShowPMsg=1\r\nShowBuddyIcons=1\r\n' >>"$RUN_DIR/Velmora.ini"
start_picture_client || exit 1
control "status \"$DEMO_BUDDY\" Send me help to see what I do" >/dev/null
control "status \"Busy Bee\" Out to lunch, back soon" >/dev/null
control "statuslink \"Busy Bee\" http://example.com/lunch" >/dev/null
# Time for the presence to arrive and the list to draw it.
sleep 4
screenshot "$RUN_DIR/screen.png"
# A fresh run folder opens the main window at its default place and size,
# the top left corner of Wine's desktop: that part of the screen is kept.
pngtopnm "$RUN_DIR/screen.png" | pnmcut -left 0 -top 0 -width 198 -height 396 | pnmtopng >"$OUT"
say "the buddy list: $OUT"
