# The Wine environment of every script that starts Wine: the test runner,
# the suites' wrapper (wine-exec.sh), make run and its check, the start-up
# benchmark. Sourced by sh and bash scripts alike.
#
#   wine_env <prefix folder>   exports WINEPREFIX (made absolute), WINEDEBUG,
#                              WINEDLLOVERRIDES, WINELOADER and WINESERVER,
#                              and keeps the script and all it starts on one
#                              CPU (below)
#   wine_prepare_prefix [own-display]
#                              creates the prefix once (wineboot), puts Wine's
#                              own fonts into it and tells Wine whether a
#                              window manager runs on the display: none does
#                              on an Xvfb of our own ("own-display")
#
# VLM_WINEDEBUG lets a run show Wine's own messages (for example "err+all").
# The 64-bit loader and server are named directly: this machine cannot run
# the 32-bit ones. Mono and Gecko are never offered: the program does without
# either. Wine's menu builder is off: it would write launchers for the
# prefix's programs into the user's desktop menus, and it runs at every start
# of a prefix's server, beside the program being started.
#
# A Wine program asks wineserver for nearly everything, thousands of times
# while it starts, and on a virtual machine each answer that wakes a process
# on the other CPU costs tens of microseconds. On one CPU the suites take 16 s
# instead of 40 here. A script already kept on one CPU (the test runner, for
# the suites it starts) stays there; VLM_WINE_CPUS=all leaves every CPU free.

wine_env() {
  mkdir -p "$1"
  WINEPREFIX="$(cd "$1" && pwd)"
  WINEDEBUG="${VLM_WINEDEBUG:--all}"
  WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  WINELOADER=/usr/lib/wine/wine64
  WINESERVER=/usr/lib/wine/wineserver64
  export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINELOADER WINESERVER
  wine_one_cpu
}

# Several runs at once spread over the CPUs by their process numbers.
wine_one_cpu() {
  [ "${VLM_WINE_CPUS:-one}" = all ] && return 0
  command -v taskset >/dev/null 2>&1 || return 0
  _wine_cpus="$(taskset -cp $$ 2>/dev/null | sed 's/.*: *//')"
  case "$_wine_cpus" in
    *,* | *-*) ;;
    *) return 0 ;;
  esac
  _wine_cpu="$(printf '%s\n' "$_wine_cpus" | tr ',' '\n' | while IFS=- read -r a b; do
    seq "$a" "${b:-$a}"; done | awk -v n=$$ '{ c[NR] = $1 } END { print c[n % NR + 1] }')"
  taskset -cp "$_wine_cpu" $$ >/dev/null 2>&1 || true
}

# Wine's helpers outlive the command that started them; none of them gets
# descriptor 9, which make run holds as its lock.
wine_prepare_prefix() {
  _wine_display="${1:-}"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: preparing the Wine prefix $WINEPREFIX (once; this takes a little while)" >&2
    "$WINELOADER" wineboot -i >/dev/null 2>&1 </dev/null 9>&- || true
    "$WINESERVER" -w 9>&- || true
  fi
  # Debian installs Wine's own fonts (Marlett for window buttons and glyphs,
  # Tahoma, ...) under /usr/share/wine/fonts, where this Wine does not look:
  # without a copy in the prefix, frames and symbol glyphs draw as letters.
  _wine_fonts="$WINEPREFIX/drive_c/windows/Fonts"
  if [ -d /usr/share/wine/fonts ] && [ -d "$_wine_fonts" ]; then
    for _wine_font in /usr/share/wine/fonts/*.ttf; do
      [ -f "$_wine_font" ] || continue
      [ -f "$_wine_fonts/$(basename "$_wine_font")" ] || cp "$_wine_font" "$_wine_fonts/"
    done
  fi
  wine_window_manager "$_wine_display"
}

# Wine's X11 driver hands top-level windows to the window manager, and when
# it hides one it waits up to two seconds for the manager to confirm. An Xvfb
# of ours runs no window manager, so every hidden window cost two seconds:
# Wine's own notification-area window, which hides when a killed program's
# icon goes, held up every Wine program that started in that time, and a
# program's exit waited for its main window. On our own display the windows
# are left unmanaged; on a display of the user's, the setting goes again.
# The prefix's user.reg says whether it is set, so Wine starts only to change it.
wine_window_manager() {
  _wine_managed="$(awk '/^\[Software\\\\Wine\\\\X11 Driver\]/ { s = 1; next } /^\[/ { s = 0 }
    s && /^"Managed"=/ { print }' "$WINEPREFIX/user.reg" 2>/dev/null)"
  if [ "$1" = own-display ]; then
    [ "$_wine_managed" = '"Managed"="N"' ] && return 0
    "$WINELOADER" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 </dev/null 9>&- || true
  else
    [ -z "$_wine_managed" ] && return 0
    "$WINELOADER" reg delete 'HKCU\Software\Wine\X11 Driver' /v Managed /f >/dev/null 2>&1 </dev/null 9>&- || true
  fi
}
