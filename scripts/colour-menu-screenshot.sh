#!/usr/bin/env bash
# Takes the picture of the colour picker menu for the docs: the demo of
# `make run` on an Xvfb of its own, the main window's View menu opened from
# the menu bar and its colour submenu unfolded (the background and text
# boxes, Default, the palette and More Colors...).
#
#   scripts/colour-menu-screenshot.sh <64-bit build folder> [picture]
#
# The picture goes to docs/colour-picker-menu.png unless named.
# Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs/colour-picker-menu.png}"
RUN_DIR="$BUILD/run-colour-menu"
TAG=colour-menu
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

# Where the parts are on Wine's desktop: the main window opens at the top
# left corner with its default size (the run folder is new, so no placement
# is stored); "View" is the menu bar's third title, the colour submenu the
# View menu's item after the two sort items.
VIEW_TITLE="${VLM_VIEW_TITLE:-96 34}"
COLOUR_ITEM="${VLM_COLOUR_ITEM:-120 311}"

prepare_picture_run
start_picture_client || exit 1
# Time for the list to arrive and draw.
sleep 4
# shellcheck disable=SC2086
xdotool mousemove $VIEW_TITLE click 1
sleep 1
screenshot "$RUN_DIR/view.png"
# shellcheck disable=SC2086
xdotool mousemove $COLOUR_ITEM
sleep 2
screenshot "$RUN_DIR/screen.png"
pngtopnm "$RUN_DIR/screen.png" | pnmcut -left 0 -top 0 -width 480 -height 480 | pnmtopng >"$OUT"
say "the colour picker menu: $OUT"
