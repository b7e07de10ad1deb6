#!/usr/bin/env bash
# Takes the picture of the application lock for the README: the demo of
# `make run` on an Xvfb of its own, with a lock password stored; the tray
# icon's menu locks Velmora (its windows go), and a double click on the icon
# asks for the password. The script fails when the main window does not go.
#
#   scripts/lock-screenshot.sh <64-bit build folder> [folder for the picture]
#
# The picture goes to docs/app-lock.png unless another folder is named.
# Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs}"
RUN_DIR="$BUILD/run-lock"
TAG=lock
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"
DEMO_LOCK_PASSWORD="secret"

# The notification icon at the bottom right of Wine's desktop, and its
# menu's "Lock Velmora" item.
TRAY_ICON="${VLM_TRAY_ICON:-1013 757}"
LOCK_ITEM="${VLM_LOCK_ITEM:-944 731}"

prepare_picture_run
start_picture_client || exit 1
sleep 4
# shellcheck disable=SC2086
xdotool mousemove $TRAY_ICON click 3
sleep 1
# shellcheck disable=SC2086
xdotool mousemove $LOCK_ITEM click 1
sleep 2
if xdotool search --onlyvisible --name '^Velmora$' >/dev/null 2>&1; then
  say "the main window is still on screen after locking"
  exit 1
fi
# shellcheck disable=SC2086
xdotool mousemove $TRAY_ICON click --repeat 2 1
sleep 2
screenshot "$RUN_DIR/lock.png"
# The password window, in the middle of the otherwise empty desktop.
pngtopnm "$RUN_DIR/lock.png" | pnmcut -left 352 -top 316 -width 320 -height 136 | pnmtopng >"$OUT/app-lock.png"
say "the lock: $OUT/app-lock.png"
