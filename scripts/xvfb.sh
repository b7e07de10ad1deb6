# Starting an Xvfb on a display number it picks itself (-displayfd), so that
# several runs at once never fight over a number. Sourced by sh and bash
# scripts alike.
#
#   xvfb_start   starts one; exports DISPLAY, sets XVFB_PID
#   xvfb_stop    stops the one xvfb_start started
#
# The server is not a child that ends with the script: whoever starts one
# stops it (or, for the shared display of scripts/xvfb-ensure.sh, leaves it
# to the next caller).

XVFB_PID=""

xvfb_start() {
  _xvfb_dir="$(mktemp -d)"
  mkfifo "$_xvfb_dir/display"
  # Xvfb writes the number of the display it took to descriptor 3 once it
  # accepts clients, then closes it; if it fails first, the read sees the
  # end of the pipe. Descriptor 9 (make run's lock) is not passed on.
  nohup Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp \
    3>"$_xvfb_dir/display" </dev/null >/dev/null 2>&1 9>&- &
  XVFB_PID=$!
  _xvfb_num=""
  read -r _xvfb_num <"$_xvfb_dir/display" || true
  rm -rf "$_xvfb_dir"
  case "$_xvfb_num" in
    '' | *[!0-9]*)
      echo "xvfb: Xvfb did not start" >&2
      wait "$XVFB_PID" 2>/dev/null || true
      XVFB_PID=""
      return 1
      ;;
  esac
  DISPLAY=":$_xvfb_num"
  export DISPLAY
}

xvfb_stop() {
  [ -n "$XVFB_PID" ] || return 0
  kill "$XVFB_PID" 2>/dev/null || true
  wait "$XVFB_PID" 2>/dev/null || true
  XVFB_PID=""
}
