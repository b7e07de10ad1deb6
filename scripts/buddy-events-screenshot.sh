#!/usr/bin/env bash
# Takes the picture of the buddy events view for the README: the demo of
# `make run` on an Xvfb of its own; the view is opened from the main menu,
# then Echo Bot signs off and on again (the server's control channel) so
# that the view has lines to show.
#
#   scripts/buddy-events-screenshot.sh <64-bit build folder> [folder for the picture]
#
# The picture goes to docs/buddy-events-view.png unless another folder is
# named. Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs}"
RUN_DIR="$BUILD/run-events"
TAG=events
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

# Where the parts are on Wine's desktop: the main window opens at the top
# left corner with its default size (the run folder is new); "Buddy
# Events" is the sixth item of the File menu, below two separators.
FILE_MENU="${VLM_FILE_MENU:-20 33}"
EVENTS_ITEM="${VLM_EVENTS_ITEM:-60 156}"

prepare_picture_run
start_picture_client || exit 1
# Time for the list to arrive and draw.
sleep 4
# shellcheck disable=SC2086
xdotool mousemove $FILE_MENU click 1
sleep 1
# shellcheck disable=SC2086
xdotool mousemove $EVENTS_ITEM click 1
sleep 2
control "signoff \"Echo Bot\"" >/dev/null
sleep 2
control "signon \"Echo Bot\"" >/dev/null
sleep 3
screenshot "$RUN_DIR/events.png"
pngtopnm "$RUN_DIR/events.png" | pnmcut -left 0 -top 0 -width 410 -height 290 | pnmtopng >"$OUT/buddy-events-view.png"
say "the buddy events view: $OUT/buddy-events-view.png"
