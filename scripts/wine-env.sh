# The Wine environment of every script that starts Wine: the test runner,
# the suites' wrapper (wine-exec.sh), make run and its check, the start-up
# benchmark. Sourced by sh and bash scripts alike.
#
#   wine_env <prefix folder>   exports WINEPREFIX (made absolute), WINEDEBUG,
#                              WINEDLLOVERRIDES, WINELOADER and WINESERVER
#   wine_prepare_prefix        creates the prefix once (wineboot) and puts
#                              Wine's own fonts into it
#
# VLM_WINEDEBUG lets a run show Wine's own messages (for example "err+all").
# The 64-bit loader and server are named directly: this machine cannot run
# the 32-bit ones. Mono and Gecko are never offered: the program does without
# either.

wine_env() {
  mkdir -p "$1"
  WINEPREFIX="$(cd "$1" && pwd)"
  WINEDEBUG="${VLM_WINEDEBUG:--all}"
  WINEDLLOVERRIDES="mscoree,mshtml="
  WINELOADER=/usr/lib/wine/wine64
  WINESERVER=/usr/lib/wine/wineserver64
  export WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINELOADER WINESERVER
}

# Wine's helpers outlive the command that started them; none of them gets
# descriptor 9, which make run holds as its lock.
wine_prepare_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: preparing the Wine prefix $WINEPREFIX (once; this takes a little while)" >&2
    "$WINELOADER" wineboot -i >/dev/null 2>&1 </dev/null 9>&- || true
    "$WINESERVER" -w 9>&- || true
  fi
  # Debian installs Wine's own fonts (Marlett for window buttons and glyphs,
  # Tahoma, ...) under /usr/share/wine/fonts, where this Wine does not look:
  # without a copy in the prefix, frames and symbol glyphs draw as letters.
  _wine_fonts="$WINEPREFIX/drive_c/windows/Fonts"
  [ -d /usr/share/wine/fonts ] && [ -d "$_wine_fonts" ] || return 0
  for _wine_font in /usr/share/wine/fonts/*.ttf; do
    [ -f "$_wine_font" ] || continue
    [ -f "$_wine_fonts/$(basename "$_wine_font")" ] || cp "$_wine_font" "$_wine_fonts/"
  done
}
