#!/usr/bin/env bash
# Takes the pictures of the account's editors for the docs: the demo of
# `make run` on an Xvfb of its own, a stand-in web browser beside it (the
# tests' DdeBrowserHelper.exe: a window of a browser's class and its DDE
# server), and the keys and clicks a user would give:
#
#   docs/status-line-editor.png  the status line editor open over the header
#   docs/status-line-menu.png    its drop-down menu
#   docs/web-page-status.png     the web page status window, the browser listed
#   docs/profile-editor.png      the profile editor
#
#   scripts/account-editors-screenshot.sh <64-bit build folder>
#
# Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DOCS="$ROOT/docs"
RUN_DIR="$BUILD/run-account-editors"
TAG=account-editors
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

# Saves the part of the screen $2 wide, $3 high, from ($4, $5) as $1; the
# whole screen stays in the run folder under the picture's name.
shot() {
  local whole
  whole="$RUN_DIR/screen-$(basename "$1")"
  screenshot "$whole"
  pngtopnm "$whole" | pnmcut -left "$4" -top "$5" -width "$2" -height "$3" | pnmtopng >"$1"
  say "picture: $1"
}

# A key or a click, and a moment for Wine to draw what follows.
key() { xdotool key --delay 80 "$@"; sleep 1.5; }
click() { xdotool mousemove "$1" "$2" click 1; sleep 1.5; }

prepare_picture_run
printf '[Settings.BL]\r\nShowPMsg=1\r\n' >>"$RUN_DIR/Velmora.ini"
start_picture_client || exit 1
# The stand-in browser on the client's desktop, where the window list sees it.
"$WINELOADER" explorer /desktop=Velmora,1024x768 "$BUILD/tests/DdeBrowserHelper.exe" MozillaUIWindowClass \
  "Velmora - Home - Mozilla Firefox" firefox '"http://velmora.example/","Velmora - Home",""' none \
  >/dev/null 2>&1 </dev/null 9>&- &
sleep 4
export DISPLAY

# A fresh run folder opens the main window at the top left corner of Wine's
# desktop: the header's status line is below the menu bar.
click 60 69
xdotool type --delay 40 "At the library"
sleep 1
shot "$DOCS/status-line-editor.png" 198 160 0 0
# The drop-down button (or Alt+Down) opens the menu instead of a list.
click 180 69
sleep 1
screenshot_with_popup "$DOCS/status-line-menu.png" 198 160 || true
# Its second item opens the web page window, the stand-in browser listed.
key Down Down Return
sleep 2
shot "$DOCS/web-page-status.png" 408 357 0 0
key Escape
# The profile editor from the main menu's Edit popup.
click 55 33
key p
sleep 2
xdotool type --delay 40 "Hi, I am Alice. I like chess and long walks."
sleep 1
shot "$DOCS/profile-editor.png" 308 228 0 0
