#!/usr/bin/env bash
# Takes the picture of the buddy icon picker for the docs: the demo of
# `make run` on an Xvfb of its own, with three pictures in the recent list,
# and the menu opened by a click on the account's own icon in the header.
#
#   scripts/icon-picker-screenshot.sh <64-bit build folder> [picture]
#
# The picture goes to docs/buddy-icon-picker.png unless named.
# Environment: VLM_OSCAR_SERVER (the server executable).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${2:-$ROOT/docs/buddy-icon-picker.png}"
RUN_DIR="$BUILD/run-icon-picker"
TAG=icon-picker
# shellcheck source=demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix"

# A one-colour GIF of $2 x $2 pixels in colour $3 (r,g,b) at $1: each pixel
# its own code, a clear code after every two, so codes stay three bits.
write_gif() {
  python3 - "$1" "$2" "$3" <<'PY'
import struct, sys
path, side, colour = sys.argv[1], int(sys.argv[2]), [int(c) for c in sys.argv[3].split(',')]
out = bytearray(b'GIF89a' + struct.pack('<HHBBB', side, side, 0x80, 0, 0) + bytes(colour) + bytes(3))
out += b',' + struct.pack('<HHHHB', 0, 0, side, side, 0) + bytes([2])
bits, count, codes = 0, 0, bytearray()
def put(code):
    global bits, count
    bits |= code << count
    count += 3
    while count >= 8:
        codes.append(bits & 0xFF); bits >>= 8; count -= 8
for i in range(side * side):
    if i % 2 == 0:
        put(4)
    put(0)
put(5)
if count:
    codes.append(bits & 0xFF)
for at in range(0, len(codes), 255):
    block = codes[at:at + 255]
    out += bytes([len(block)]) + block
out += b'\x00;'
open(path, 'wb').write(out)
PY
}

prepare_picture_run
write_gif "$RUN_DIR/sun.gif" 48 240,190,40
write_gif "$RUN_DIR/sea.gif" 48 40,110,200
write_gif "$RUN_DIR/leaf.gif" 48 60,160,70
# The demo's settings already hold the list's section: the switch joins it.
sed -i 's/^\[Settings\.BL\]\r$/[Settings.BL]\r\nShowMyBuddyIcon=1\r/' "$RUN_DIR/Velmora.ini"
{
  printf '[RecentIcons]\r\n0=%s\r\n1=%s\r\n2=%s\r\n' "$(windows_path "$RUN_DIR/sun.gif")" \
    "$(windows_path "$RUN_DIR/sea.gif")" "$(windows_path "$RUN_DIR/leaf.gif")"
} >>"$RUN_DIR/Velmora.ini"
start_picture_client || exit 1
sleep 3
export DISPLAY
# A fresh run folder opens the main window at the top left corner of Wine's
# desktop; the header's own icon is at its left end, below the menu bar.
xdotool mousemove "${ICON_X:-12}" "${ICON_Y:-66}" click 1
sleep 2
screenshot_with_popup "$OUT" 300 300
