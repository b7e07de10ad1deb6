#!/usr/bin/env bash
# Takes the pictures of the settings window for the docs: the demo of
# `make run` on an Xvfb of its own, the window opened from the main menu's
# Edit popup, and one picture of every page, reached with the Down key in
# the page list:
#
#   docs/settings-200.png ... docs/settings-210.png
#
#   scripts/settings-screenshot.sh <64-bit build folder>
#
# Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DOCS="$ROOT/docs"
RUN_DIR="$BUILD/run-settings"
TAG=settings
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

# Where the window stands on Wine's 1024x768 desktop: centred, with its
# frame. Overridden from the environment when a theme draws other frames.
LEFT="${SETTINGS_LEFT:-193}"
TOP="${SETTINGS_TOP:-137}"
WIDTH="${SETTINGS_WIDTH:-638}"
HEIGHT="${SETTINGS_HEIGHT:-494}"

shot() {
  local whole="$RUN_DIR/screen-$(basename "$1")"
  screenshot "$whole"
  pngtopnm "$whole" | pnmcut -left "$LEFT" -top "$TOP" -width "$WIDTH" -height "$HEIGHT" | pnmtopng >"$1"
  say "picture: $1"
}
key() { xdotool key --delay 80 "$@"; sleep 1.5; }
click() { xdotool mousemove "$1" "$2" click 1; sleep 1.5; }

prepare_picture_run
start_picture_client || exit 1
sleep 3
export DISPLAY

# The Edit popup of the main window, which a fresh run folder puts at the
# top left corner, and its Settings item.
click 55 33
key s
sleep 2
for page in 200 201 202 203 204 205 206 207 208 209 210; do
  shot "$DOCS/settings-$page.png"
  key Down
done
