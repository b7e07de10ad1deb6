#!/usr/bin/env bash
# Takes the picture of natively drawn toasts for the docs: toast-preview.exe
# on an Xvfb of its own, inside a Wine desktop of 1024 × 768, and the bottom
# right part of the screen where the toasts stack.
#
#   scripts/toast-screenshot.sh <64-bit build folder> [picture]
#
# The picture goes to docs/toasts-native.png unless named.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs/toasts-native.png}"
RUN_DIR="$BUILD/run-toasts"
TAG=toasts
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

prepare_preview_run
"$WINELOADER" explorer /desktop=Toasts,1024x768 "$BUILD/tools/toast-preview.exe" >/dev/null 2>&1 </dev/null 9>&- &
CLIENT_PID=$!
# Time for Wine's desktop to come up and the toasts to draw.
sleep 8
screenshot "$RUN_DIR/screen.png"
pngtopnm "$RUN_DIR/screen.png" | pnmcut -left 600 -top 368 -width 424 -height 400 | pnmtopng >"$OUT"
say "the toasts: $OUT"
