# The demo session that `make run` starts and the check of `make test`
# repeats: the local AIM server on free loopback ports, a run folder with a
# copy of the 64-bit program and a portable "Velmora.ini" that signs the demo
# account on by itself, the client under Wine, and the ways to watch it from
# outside (the server's control channel, screenshots). Sourced by
# scripts/run-client.sh and scripts/demo-check.sh (bash), which set:
#
#   ROOT     the repository
#   BUILD    the 64-bit build folder (its bin/ holds the program files, its
#            tools/ demo-settings.exe)
#   RUN_DIR  the run folder
#   TAG      the prefix of this script's messages
#
# and may set VLM_OSCAR_SERVER (default build/native/oscar-server/oscar-server).

DEMO_USER="Alice Demo"
DEMO_PASSWORD="welcome1"
DEMO_BUDDY="Echo Bot"
DEMO_ACCOUNTS="$ROOT/tools/oscar-server/demo-accounts.txt"

# shellcheck source=wine-env.sh
source "$ROOT/scripts/wine-env.sh"
# shellcheck source=xvfb.sh
source "$ROOT/scripts/xvfb.sh"

SERVER_PID=""
SERVER_LOG=""
LOGIN_PORT=""
CONTROL_PORT=""
CLIENT_PID=""
HEADLESS=""

say() { printf '%s: %s\n' "$TAG" "$*"; }

# --- the local server ---

# Starts the server with the demo accounts on free loopback ports and learns
# them from the one line it prints when it listens. Extra options (the demo
# buddy's away round) are passed on.
start_server() {
  local server="${VLM_OSCAR_SERVER:-$ROOT/build/native/oscar-server/oscar-server}"
  if [ ! -x "$server" ]; then
    say "no local server at $server (make native builds it)"
    return 1
  fi
  SERVER_LOG="$RUN_DIR/oscar-server.log"
  "$server" --demo --accounts "$DEMO_ACCOUNTS" --port 0 --control-port 0 "$@" >"$SERVER_LOG" 2>&1 9>&- &
  SERVER_PID=$!
  if ! read_server_ports "$SERVER_LOG" 10 "$SERVER_PID"; then
    say "the local server did not start:"
    sed 's/^/  /' "$SERVER_LOG" >&2
    stop_server
    return 1
  fi
  give_demo_buddy_icon
}

# The demo buddy's row shows a real icon, fetched from the server over the
# icon service like any buddy's: the server holds the picture as his.
DEMO_BUDDY_ICON="$ROOT/tools/oscar-server/echo-bot-icon.png"
give_demo_buddy_icon() {
  local hex
  hex="$(od -An -v -tx1 "$DEMO_BUDDY_ICON" | tr -d ' \n')"
  control "icon \"$DEMO_BUDDY\" $hex" >/dev/null || say "the local server did not take $DEMO_BUDDY's icon"
}

# Reads LOGIN_PORT and CONTROL_PORT from the line the server prints when it
# listens, waiting up to $2 seconds for it while process $3 lives.
read_server_ports() {
  local log="$1" seconds="$2" pid="$3" line="" i
  for i in $(seq $((seconds * 10))); do
    line="$(grep -m1 '^oscar-server: .* login ' "$log" 2>/dev/null || true)"
    [ -n "$line" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  LOGIN_PORT="$(printf '%s' "$line" | sed -n 's/.* login [^,]*:\([0-9][0-9]*\),.*/\1/p')"
  CONTROL_PORT="$(printf '%s' "$line" | sed -n 's/.* control [^,]*:\([0-9][0-9]*\).*/\1/p')"
  [ -n "$LOGIN_PORT" ] && [ -n "$CONTROL_PORT" ]
}

# One command on the control channel; prints the answer without its final
# "ok" line. Fails on an "error" answer or when the server cannot be reached.
control() {
  local answer
  { exec 3<>"/dev/tcp/127.0.0.1/$CONTROL_PORT"; } 2>/dev/null || return 1
  printf '%s\nquit\n' "$1" >&3
  answer="$(timeout 5 cat <&3 || true)"
  exec 3<&- 3>&-
  # The command's answer, then the "ok" of "quit".
  printf '%s\n' "$answer" | grep -q '^ok$' || return 1
  printf '%s\n' "$answer" | grep -q '^error' && return 1
  printf '%s\n' "$answer" | sed '/^ok$/d'
}

# Waits until the server has the screen name signed on (from "client online"
# on, the moment buddies see it arrive).
wait_online() {
  local name="$1" seconds="$2" i
  for i in $(seq $((seconds * 2))); do
    control online 2>/dev/null | grep -qx "online $name" && return 0
    [ -n "$CLIENT_PID" ] && ! kill -0 "$CLIENT_PID" 2>/dev/null && return 1
    sleep 0.5
  done
  return 1
}

stop_server() {
  [ -n "$SERVER_PID" ] || return 0
  kill "$SERVER_PID" 2>/dev/null || true
  wait "$SERVER_PID" 2>/dev/null || true
  SERVER_PID=""
}

# True when something accepts connections on the loopback port.
listening() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# --- the run folder ---

# The program files of the build, copied beside the settings of earlier runs
# (the build's own Velmora.ini stays behind: the run folder keeps its own).
prepare_run_folder() {
  local bin="$BUILD/bin" f
  if [ ! -f "$bin/Velmora.exe" ]; then
    say "no program in $bin (make x64 builds it)"
    return 1
  fi
  mkdir -p "$RUN_DIR"
  for f in "$bin"/*; do
    [ "$(basename "$f")" = "Velmora.ini" ] && continue
    cp -a "$f" "$RUN_DIR/"
  done
  [ -f "$RUN_DIR/Velmora.ini" ] || cp "$ROOT/dist-template/Velmora.ini" "$RUN_DIR/Velmora.ini"
}

# The path as Wine's Z: drive shows it.
windows_path() {
  printf 'Z:%s' "$1" | tr '/' '\\'
}

# The server address and the demo account, remembered with its password and
# automatic sign-on, written by the program's own code under Wine.
write_demo_settings() {
  local tool="$BUILD/tools/demo-settings.exe"
  if [ ! -f "$tool" ]; then
    say "no $tool (make x64 builds it)"
    return 1
  fi
  # DEMO_LOCK_PASSWORD, when set, is stored as the application lock's.
  "$WINELOADER" "$tool" "$(windows_path "$RUN_DIR/Velmora.ini")" 127.0.0.1 "$LOGIN_PORT" \
    "$DEMO_USER" "$DEMO_PASSWORD" ${DEMO_LOCK_PASSWORD:+"$DEMO_LOCK_PASSWORD"} </dev/null 9>&-
}

# --- Wine and the display ---

# Uses the X display given, or else (HEADLESS) an Xvfb of its own on a free
# display, which finish_display stops again. The run folder notes the display,
# so that a second run can bring this one forward.
use_display() {
  if [ -z "${DISPLAY:-}" ]; then
    HEADLESS=1
    xvfb_start || return 1
  fi
  printf '%s\n' "$DISPLAY" >"$RUN_DIR/.display"
}

finish_display() {
  rm -f "$RUN_DIR/.display"
  xvfb_stop
}

# --- The picture scripts ---

# A fresh run folder, an Xvfb of its own, the local server and the demo's
# settings, all stopped again when the script ends (the exit trap this sets).
prepare_picture_run() {
  unset DISPLAY
  trap finish_picture_run EXIT
  trap 'exit 130' INT TERM
  rm -rf "$RUN_DIR"
  prepare_run_folder
  use_display
  wine_prepare_prefix own-display
  start_server
  write_demo_settings
}

finish_picture_run() {
  stop_client
  stop_server
  finish_display
}

# A fresh run folder and an Xvfb of its own for a preview program, with no
# server; the client, Wine and the display stopped again when the script ends.
prepare_preview_run() {
  unset DISPLAY
  trap finish_preview_run EXIT
  trap 'exit 130' INT TERM
  rm -rf "$RUN_DIR"
  mkdir -p "$RUN_DIR"
  use_display
  wine_prepare_prefix own-display
}

finish_preview_run() {
  stop_client
  finish_display
}

# Saves the top left $2 x $3 of the screen as $1 with the open popup menu in
# it. Wine's desktop shows a popup black in a capture of the whole screen,
# though its own X window holds the menu: it is pasted over from there. The
# topmost window of the client that is more than a placeholder is the menu.
# Fails when no popup is open.
screenshot_with_popup() {
  local whole menu menu_id menu_at
  whole="$RUN_DIR/screen-$(basename "$1")"
  screenshot "$whole"
  menu="$(xwininfo -root -tree | grep '"velmora.exe"' | grep -v '1x1+' | grep 'has no name' | head -1 || true)"
  menu_id="$(printf '%s' "$menu" | awk '{print $1}')"
  menu_at="$(printf '%s' "$menu" | sed -n 's/.* [0-9]*x[0-9]*+\([0-9-]*\)+\([0-9-]*\) .*/\1 \2/p')"
  if [ -z "$menu_id" ] || [ -z "$menu_at" ]; then
    say "no menu window found"
    return 1
  fi
  xwd -id "$menu_id" -silent | xwdtopnm 2>/dev/null >"$RUN_DIR/menu.pnm"
  # shellcheck disable=SC2086
  pngtopnm "$whole" | pnmpaste "$RUN_DIR/menu.pnm" $menu_at |
    pnmcut -left 0 -top 0 -width "$2" -height "$3" | pnmtopng >"$1"
  say "picture: $1"
}

# Starts Velmora and waits until the demo account is signed on.
start_picture_client() {
  start_client
  wait_online "$DEMO_USER" 120 || { say "\"$DEMO_USER\" did not sign on"; return 1; }
}

# Starts the client of the run folder in the background. On Xvfb, which has
# no window manager, Wine's own desktop window draws the frames.
start_client() {
  if [ -n "$HEADLESS" ]; then
    "$WINELOADER" explorer /desktop=Velmora,1024x768 "$RUN_DIR/Velmora.exe" >/dev/null 2>&1 </dev/null 9>&- &
  else
    "$WINELOADER" "$RUN_DIR/Velmora.exe" >/dev/null 2>&1 </dev/null 9>&- &
  fi
  CLIENT_PID=$!
}

# Ends the client and every Wine process of the prefix.
stop_client() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -n "$CLIENT_PID" ]; then
    wait "$CLIENT_PID" 2>/dev/null || true
    CLIENT_PID=""
  fi
}

# Saves the screen to $1 (a PNG) and says where.
screenshot() {
  mkdir -p "$(dirname "$1")"
  if xwd -root -silent -display "$DISPLAY" | xwdtopnm 2>/dev/null | pnmtopng >"$1" 2>/dev/null; then
    say "screenshot: $1"
  else
    rm -f "$1"
    say "could not take a screenshot of $DISPLAY"
  fi
}

# Waits until the demo buddy has an IM from the demo user and has had time
# to answer it (its typing pause, $1 ms, and a moment to draw). Stops waiting
# when the client ends.
wait_first_answer() {
  local pause_ms="$1"
  while [ -z "$CLIENT_PID" ] || kill -0 "$CLIENT_PID" 2>/dev/null; do
    if control "inbox \"$DEMO_BUDDY\"" 2>/dev/null | grep -q "^im \"$DEMO_USER\" "; then
      sleep "$(awk "BEGIN { print $pause_ms / 1000 + 2 }")"
      return 0
    fi
    sleep 1
  done
  return 1
}
