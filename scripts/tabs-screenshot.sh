#!/usr/bin/env bash
# Takes the picture of the tabbed message window for the docs: the demo of
# `make run` on an Xvfb of its own with "GroupMsgWnd" on, and three buddies
# writing to the demo account through the local server's control channel,
# so that their conversations open as three tabs of one window; one of them
# is still typing.
#
#   scripts/tabs-screenshot.sh <64-bit build folder> [picture]
#
# The picture goes to docs/tabbed-messages.png unless named.
# Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs/tabbed-messages.png}"
RUN_DIR="$BUILD/run-tabs"
TAG=tabs
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

prepare_picture_run
# Conversations become tabs, and the strip shows from the first one.
printf '[Settings.MSG]\r\nGroupMsgWnd=1\r\nShowTabsAlways=1\r\n' >>"$RUN_DIR/Velmora.ini"
start_picture_client || exit 1
control "signon \"Bob Demo\"" >/dev/null
wait_online "Bob Demo" 30 || say "\"Bob Demo\" did not sign on"
control "im \"Bob Demo\" \"$DEMO_USER\" Are we still on for lunch?" >/dev/null
control "im \"Busy Bee\" \"$DEMO_USER\" Back in ten minutes." >/dev/null
control "im \"$DEMO_BUDDY\" \"$DEMO_USER\" Send me help to see what I do." >/dev/null
# Time for the three conversations to open, then one buddy starts typing.
sleep 4
control "typing \"Bob Demo\" \"$DEMO_USER\" begun" >/dev/null
sleep 2
screenshot "$RUN_DIR/screen.png"
# A fresh run folder opens the container at the top left corner of Wine's
# desktop, at its default size: that part of the screen is kept.
pngtopnm "$RUN_DIR/screen.png" | pnmcut -left 0 -top 0 -width 300 -height 250 | pnmtopng >"$OUT"
say "the tabbed message window: $OUT"
