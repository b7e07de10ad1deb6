#!/usr/bin/env bash
# Times the start of Velmora, from process start to a visible main window,
# against an empty window program under the same Wine (bench/StartupBench.cpp,
# bench/EmptyWindow.cpp): starts after a normal end, starts right after a
# killed instance, and the empty program right after a killed Velmora.
# Velmora starts as `make run` starts it: a copy of the 64-bit program in a
# run folder of its own, with a "Velmora.ini" that signs the demo account on
# to the local server by itself. Everything runs on an Xvfb of its own, in a
# Wine prefix of the benchmark's, twice: once with each top-level window an X
# window of its own (as on a desktop), once inside one Wine virtual desktop
# (as `make run` without a display).
#
#   bench/startup-bench.sh <64-bit build folder> [timed starts, 5]
#
# The results are printed and kept in <build>/bench-startup/results.txt, with
# the machine's load average (other work shows in the figures) and the CPUs
# the run had: like every script that starts Wine it keeps to one CPU
# (scripts/wine-env.sh), and VLM_WINE_CPUS=all times it on all of them.
# VLM_OSCAR_SERVER names the server executable (build/native by default).
set -euo pipefail
BUILD="$(cd "$1" && pwd)"
RUNS="${2:-5}"
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
RUN_DIR="$BUILD/bench-startup"
TAG=startup-bench
# shellcheck source=../scripts/demo-session.sh
source "$ROOT/scripts/demo-session.sh"
wine_env "$BUILD/wineprefix-bench"

for f in "$BUILD/bench/startup_bench.exe" "$BUILD/bench/startup_bench_empty.exe"; do
  [ -f "$f" ] || { say "no $f (build the targets startup_bench and startup_bench_empty)"; exit 1; }
done

finish() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  stop_server
  xvfb_stop
}
trap finish EXIT
trap 'exit 130' INT TERM

rm -rf "$RUN_DIR"
mkdir -p "$RUN_DIR"
prepare_run_folder
cp "$BUILD/bench/startup_bench.exe" "$BUILD/bench/startup_bench_empty.exe" "$RUN_DIR/"

xvfb_start
"$WINESERVER" -k >/dev/null 2>&1 || true
"$WINESERVER" -w >/dev/null 2>&1 || true
wine_prepare_prefix own-display
start_server
write_demo_settings >/dev/null

RESULTS="$RUN_DIR/results.txt"
: >"$RESULTS"
status=0
for desktop in none Default; do
  # The desktop is set while no program runs; the next program makes it.
  "$WINESERVER" -w >/dev/null 2>&1 || true
  if [ "$desktop" = none ]; then
    "$WINELOADER" reg delete 'HKCU\Software\Wine\Explorer' /v Desktop /f >/dev/null 2>&1 || true
    title="each top-level window an X window of its own"
  else
    "$WINELOADER" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1
    "$WINELOADER" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1
    title="in one Wine virtual desktop, as make run shows it"
  fi
  "$WINESERVER" -w >/dev/null 2>&1 || true
  {
    echo "== $title (CPUs $(taskset -cp $$ | sed 's/.*: *//'), load average $(cut -d' ' -f1-3 /proc/loadavg))"
  } | tee -a "$RESULTS"
  "$WINELOADER" "$RUN_DIR/startup_bench.exe" "$(windows_path "$RUN_DIR/results-$desktop.txt")" "$RUNS" \
    empty "$(windows_path "$RUN_DIR/startup_bench_empty.exe")" VlmBenchEmptyWindow \
    Velmora "$(windows_path "$RUN_DIR/Velmora.exe")" __oVLMoMAINoWNDo__ \
    </dev/null >/dev/null 2>&1 || status=$?
  if [ -f "$RUN_DIR/results-$desktop.txt" ]; then
    tee -a "$RESULTS" <"$RUN_DIR/results-$desktop.txt"
  else
    say "the launcher wrote no results" | tee -a "$RESULTS"
  fi
done
exit "$status"
