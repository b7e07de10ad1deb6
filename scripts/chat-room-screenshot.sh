#!/usr/bin/env bash
# Takes the pictures of a chat room for the docs: the demo of `make run` on
# an Xvfb of its own, and the keys a user would give:
#
#   docs/chat-invite.png  the invitation window from the main menu, a room
#                         name proposed and a buddy to invite typed in
#   docs/chat-room.png    the room's conversation window after Send, its
#                         member list at the right
#
#   scripts/chat-room-screenshot.sh <64-bit build folder>
#
# Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
DOCS="$ROOT/docs"
RUN_DIR="$BUILD/run-chat-room"
TAG=chat-room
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

key() { xdotool key --delay 80 "$@"; sleep 1.5; }
click() { xdotool mousemove "$1" "$2" click 1; sleep 1.5; }

prepare_picture_run
start_picture_client || exit 1
sleep 3
export DISPLAY

# The main menu's first popup; "c" is its Invite to Chat item.
click 15 33
key c
sleep 2
xdotool type --delay 40 "Lunch Crew"
key Tab
xdotool type --delay 40 "Echo Bot, Busy Bee"
sleep 1
shot "$DOCS/chat-invite.png" 310 230 0 0
# Enter makes a new line in the names box; Tab leaves it for Send. The
# room opens and the two are invited.
key Tab
key Return
sleep 4
# The room's editor has the focus: a first message to the room.
xdotool type --delay 40 "Lunch at noon?"
key Return
sleep 2
shot "$DOCS/chat-room.png" 300 250 0 0
