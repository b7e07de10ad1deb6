#!/usr/bin/env bash
# Takes the pictures of the link and password dialogs for the docs:
# dialog-preview.exe on an Xvfb of its own, inside a Wine desktop, with a
# password typed into the second dialog (it shows masked).
#
#   scripts/input-dialogs-screenshot.sh <64-bit build folder>
#
# The pictures go to docs/insert-link.png and docs/certificate-password.png.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUN_DIR="$BUILD/run-input-dialogs"
TAG=input-dialogs
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

# The part of the screen around the dialog, which sits in the middle of the
# 1024 x 768 desktop, saved as $1.
shot() {
  screenshot "$RUN_DIR/screen-$(basename "$1")"
  pngtopnm "$RUN_DIR/screen-$(basename "$1")" | pnmcut -left 352 -top 270 -width 320 -height 228 | pnmtopng >"$1"
  say "picture: $1"
}

prepare_preview_run
"$WINELOADER" explorer /desktop=Dialogs,1024x768 "$BUILD/tools/dialog-preview.exe" \
  "$(windows_path "$BUILD/bin/VLMLang.dll")" >/dev/null 2>&1 </dev/null 9>&- &
CLIENT_PID=$!
export DISPLAY
# Time for Wine's desktop to come up and the dialog to draw.
sleep 8
shot "$ROOT/docs/insert-link.png"
xdotool key Escape
sleep 2
xdotool type --delay 40 "secret"
sleep 1
shot "$ROOT/docs/certificate-password.png"
