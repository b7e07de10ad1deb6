#!/usr/bin/env bash
# Takes the pictures of the status menu and of the away-message editor for
# the README: the demo of `make run` on an Xvfb of its own (its settings
# hold one stored away message, in the category "Everyday"). The status
# menu is pictured as the notification icon's "Status" item carries it,
# with its categories unfolded: some menus come out as black boxes in this
# display's pictures (the one opened from the account's header, and a third
# level of submenus), though they work: the editor is opened from the
# header's menu. Then the editor, opened from the header's
# menu, with the stored message chosen.
#
#   scripts/away-screenshot.sh <64-bit build folder> [folder for the pictures]
#
# The pictures go to docs/status-menu.png and docs/away-message-editor.png
# unless another folder is named.
# Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs}"
RUN_DIR="$BUILD/run-away"
TAG=away
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

# Where the parts are on Wine's desktop: the main window opens at the top
# left corner with its default size, the editor where Wine puts a new
# window (both fresh: the run folder is new, so no placement is stored).
STATUS_PART="${VLM_STATUS_PART:-15 52}"
EDIT_ITEM="${VLM_EDIT_ITEM:-60 187}"
AVAILABLE_ITEM="${VLM_AVAILABLE_ITEM:-60 67}"
AWAY_ITEM="${VLM_AWAY_ITEM:-60 84}"
STORED_ROW="${VLM_STORED_ROW:-44 214}"
TRAY_ICON="1013 757"
TRAY_STATUS="944 662"
TRAY_MESSAGES="799 627"

click() {
  # shellcheck disable=SC2086
  xdotool mousemove $1 click 1
}

prepare_picture_run
start_picture_client || exit 1
# Time for the list to arrive and draw.
sleep 4
# shellcheck disable=SC2086
xdotool mousemove $TRAY_ICON click 3
sleep 1
for item in "$TRAY_STATUS" "$TRAY_MESSAGES"; do
  # shellcheck disable=SC2086
  xdotool mousemove $item
  sleep 1
done
sleep 1
screenshot "$RUN_DIR/menu.png"
pngtopnm "$RUN_DIR/menu.png" | pnmcut -left 424 -top 368 -width 600 -height 400 | pnmtopng >"$OUT/status-menu.png"
say "the status menu: $OUT/status-menu.png"

xdotool key Escape Escape Escape Escape
sleep 1
click "$STATUS_PART"
sleep 1
click "$EDIT_ITEM"
sleep 3
click "$STORED_ROW"
sleep 2
screenshot "$RUN_DIR/editor.png"
pngtopnm "$RUN_DIR/editor.png" | pnmcut -left 0 -top 0 -width 600 -height 420 | pnmtopng >"$OUT/away-message-editor.png"
say "the away-message editor: $OUT/away-message-editor.png"

# Waits until a control command's answer has a line matching the pattern.
wait_answer() {
  local command="$1" pattern="$2" seconds="$3" i
  for i in $(seq $((seconds * 2))); do
    control "$command" | grep -q -- "$pattern" && return 0
    sleep 0.5
  done
  return 1
}

xdotool key alt+F4
sleep 1
click "$STATUS_PART"
sleep 1
click "$AWAY_ITEM"
wait_answer online "^online $DEMO_USER (away)" 10 || { say "\"$DEMO_USER\" did not go away"; exit 1; }
say "\"$DEMO_USER\" is away with the default message"
control "inbox \"Echo Bot\"" >/dev/null
control "im \"Echo Bot\" \"$DEMO_USER\" Are you there?" >/dev/null
wait_answer "inbox \"Echo Bot\"" "^autoim \"$DEMO_USER\" " 10 || { say "no automatic reply reached Echo Bot"; exit 1; }
say "Echo Bot's IM got the automatic reply"
click "$STATUS_PART"
sleep 1
click "$AVAILABLE_ITEM"
wait_answer online "^online $DEMO_USER\$" 10 || { say "\"$DEMO_USER\" did not come back"; exit 1; }
say "\"$DEMO_USER\" is available again"
