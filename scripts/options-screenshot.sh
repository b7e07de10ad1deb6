#!/usr/bin/env bash
# Takes the picture of the options list for the docs: options-preview.exe
# (a row of each kind, the number row open for editing, the proxy rows greyed
# by "Use a proxy") on an Xvfb of its own, inside a Wine desktop of
# 1024 × 768, where the window opens at the top left corner.
#
#   scripts/options-screenshot.sh <64-bit build folder> [picture]
#
# The picture goes to docs/options-list.png unless named.
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs/options-list.png}"
RUN_DIR="$BUILD/run-options"
TAG=options
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

prepare_preview_run
# The preview loads the language and media libraries from its own folder.
cp "$BUILD/tools/options-preview.exe" "$BUILD/tests/VLMLang.dll" "$BUILD/tests/VLMMedia.dll" "$RUN_DIR/"
"$WINELOADER" explorer /desktop=Options,1024x768 "$RUN_DIR/options-preview.exe" >/dev/null 2>&1 </dev/null 9>&- &
CLIENT_PID=$!
# Time for Wine's desktop to come up and the window to draw.
sleep 8
screenshot "$RUN_DIR/screen.png"
pngtopnm "$RUN_DIR/screen.png" | pnmcut -left 0 -top 0 -width 440 -height 520 | pnmtopng >"$OUT"
say "the options list: $OUT"
