#!/usr/bin/env bash
# Takes the picture of a direct IM with a picture in it for the docs: two
# clients on the local server, each in a Wine prefix and an Xvfb of its own.
# Alice opens an IM with Bob (a double-click on his row),
# presses the direct-IM button, Bob accepts the offer, Alice embeds a picture
# through the button's drop-down and sends it; Bob's window is taken as it
# shows the picture (the plain-text stand-in of the view, as under Wine).
#
#   scripts/direct-im-screenshot.sh <64-bit build folder> [picture]
#
# The picture goes to docs/direct-im-picture.png unless named.
# Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs/direct-im-picture.png}"
RUN_DIR="$BUILD/run-direct-im-bob"
ALICE_DIR="$BUILD/run-direct-im-alice"
TAG=direct-im
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
DEMO_USER="Bob Demo"
DEMO_PASSWORD="welcome2"
wine_env "$BUILD/wineprefix"
ALICE_PREFIX="$BUILD/wineprefix-alice"
ALICE_DISPLAY=""
ALICE_XVFB=""
ALICE_PID=""

# Runs a command as Alice's side: her prefix, her display.
as_alice() { WINEPREFIX="$ALICE_PREFIX" DISPLAY="$ALICE_DISPLAY" "$@"; }

finish() {
  if [ -n "$ALICE_DISPLAY" ]; then
    as_alice "$WINESERVER" -k >/dev/null 2>&1 || true
    [ -n "$ALICE_PID" ] && wait "$ALICE_PID" 2>/dev/null || true
  fi
  [ -n "$ALICE_XVFB" ] && { kill "$ALICE_XVFB" 2>/dev/null || true; wait "$ALICE_XVFB" 2>/dev/null || true; }
  finish_picture_run
}

prepare_picture_run
trap finish EXIT
BOB_DISPLAY="$DISPLAY"
BOB_XVFB="$XVFB_PID"
# Alice's display: a second Xvfb.
xvfb_start
ALICE_DISPLAY="$DISPLAY"
ALICE_XVFB="$XVFB_PID"
DISPLAY="$BOB_DISPLAY"
XVFB_PID="$BOB_XVFB"
export DISPLAY

# Alice's run folder and prefix, signed on as she is.
rm -rf "$ALICE_DIR"
mkdir -p "$ALICE_PREFIX"
ALICE_PREFIX="$(cd "$ALICE_PREFIX" && pwd)"
(
  RUN_DIR="$ALICE_DIR"
  DEMO_USER="Alice Demo"
  DEMO_PASSWORD="welcome1"
  export WINEPREFIX="$ALICE_PREFIX" DISPLAY="$ALICE_DISPLAY"
  prepare_run_folder
  wine_prepare_prefix own-display
  write_demo_settings
)
PICTURE="$ALICE_DIR/sunset.png"
cp "$ROOT/docs/theme-dusk.png" "$PICTURE"

# Files received in earlier runs wait in Bob's temporary folder, one folder
# per message; message numbers start again with each run, and a name taken
# there would be received as "(2)".
rm -rf "$WINEPREFIX"/drive_c/users/*/Temp/accmsg*
start_picture_client || exit 1
as_alice "$WINELOADER" explorer /desktop=Alice,1024x768 "$ALICE_DIR/Velmora.exe" >/dev/null 2>&1 </dev/null 9>&- &
ALICE_PID=$!
wait_online "Alice Demo" 120 || { say "Alice did not sign on"; exit 1; }
sleep 3

alice_key() { DISPLAY="$ALICE_DISPLAY" xdotool key --delay 80 "$@"; sleep 1.5; }
alice_click() { DISPLAY="$ALICE_DISPLAY" xdotool mousemove "$1" "$2" click 1; sleep 1.5; }
alice_shot() { DISPLAY="$ALICE_DISPLAY" screenshot "$1"; }

# Alice opens the conversation with Bob from her list (his row is the
# first of a fresh list at the desktop's top left).
DISPLAY="$ALICE_DISPLAY" xdotool mousemove 68 112 click --repeat 2 --delay 120 1
sleep 4
alice_shot "$ALICE_DIR/1-window.png"

# The direct-IM button of her format bar (the window opens at the desktop's
# top left, 300 x 250); Bob is asked.
alice_click 268 179
sleep 3
screenshot "$RUN_DIR/2-offer.png"
# The prompt in the middle of Bob's screen: Accept.
xdotool mousemove 683 338 click 1
sleep 6
alice_shot "$ALICE_DIR/3-direct.png"
# Bob's conversation window opened at the top left: it fills his screen, so
# that the picture shows at its own size.
xdotool mousemove 120 13 click --repeat 2 --delay 120 1
sleep 2

# Alice embeds the picture: the arrow beside the button, its first item,
# then the file's path in the open-file dialog.
alice_click 284 179
alice_key Down Return
sleep 2
alice_shot "$ALICE_DIR/4-dialog.png"
DISPLAY="$ALICE_DISPLAY" xdotool type --delay 30 "$(windows_path "$PICTURE")"
alice_key Return
sleep 1
DISPLAY="$ALICE_DISPLAY" xdotool type --delay 40 " the sunset from here"
alice_shot "$ALICE_DIR/5-typed.png"
alice_key Return
sleep 6
screenshot "$RUN_DIR/6-received.png"
# The whole screen, at five eighths of its size.
pngtopnm "$RUN_DIR/6-received.png" | pnmcut -left 0 -top 0 -width 1024 -height 746 | pnmscale 0.625 | pnmtopng >"$OUT"
say "the received picture: $OUT"
