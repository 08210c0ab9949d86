#!/usr/bin/env bash
# The resident memory the control bar's shows cost: the player's GUI binary under a window manager, the pointer
# moved into its window and out again ZR_BENCH_SHOWS times (500), each entry bringing the bar up (a new native window)
# and the exit taking it down; first with no file (the idle cover), then playing a clip, where the same time with
# the pointer still follows as the control (what playing alone costs: the demuxer's index of the packets read grows
# with the time played), then paused (the same window and picture, nothing read). mpv plays the same clip beside it, its
# on-screen controller brought up by the same entries at a pace of 300 ms each way. Per manager (ZR_BENCH_MANAGERS,
# "icewm openbox"): resident memory before and after, bytes per entry, and the control's drift over the same time.
# ZR_BENCH_DISPLAY picks the X display (:59).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
shows=${ZR_BENCH_SHOWS:-500}
read -ra managers <<<"${ZR_BENCH_MANAGERS:-icewm openbox}"
if [ ! -x "$build/bin/ZRPlayer" ] || [ ! -x "$build/bin/bench_barshows" ]; then
  ZR_BUILD_TARGETS="ZRPlayer bench_barshows" bash "$top/scripts/build.sh" >/dev/null
fi
. "$top/bench/idle/common.sh"
pid=
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; cleanup' EXIT
start_display "${ZR_BENCH_DISPLAY:-:59}"
# Long enough to play through every case.
ffmpeg -nostdin -v error -f lavfi -i "testsrc2=size=320x240:rate=25:duration=3600" \
  -f lavfi -i "sine=frequency=440:duration=3600" -c:v libx264 -preset ultrafast -crf 35 -g 50 -c:a libvorbis \
  "$work/clip.mkv"

# start <program> <args...>: the program in a fresh home, its pid in $pid once its window shows and it has settled
# (the bar of a start hides after about 3 s).
start() {
  local home
  home=$(mktemp -d "$work/home.XXXXXX")
  mkdir -p "$home/run" && chmod 700 "$home/run"
  HOME=$home XDG_RUNTIME_DIR=$home/run TMPDIR=$home ZR_AUDIO=null NO_AT_BRIDGE=1 "$@" >/dev/null 2>&1 &
  pid=$!
  find_window --pid "$pid" >/dev/null
  sleep 8
}

stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

rss() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status"; }

# One row: "| manager | case | program | before | after | per entry | time | missed |" from the bench's lines.
row() {
  awk -v m="$1" -v c="$2" -v p="$3" -v n="$shows" '
    { v[$1] = $2 }
    END {
      printf "| %s | %s | %s | %.1f | %.1f | %.0f | %.0f | %s |\n", m, c, p, v["rss_before_kb"] / 1024,
        v["rss_after_kb"] / 1024, (v["rss_after_kb"] - v["rss_before_kb"]) * 1024 / n, v["seconds"], v["missed"]
    }' "$4"
}

echo "## Memory per show of the control bar"
echo "cores: $(nproc), load before: $(cut -d' ' -f1-3 /proc/loadavg), entries: $shows"
echo
echo "| manager | case | program | RSS before (MB) | RSS after (MB) | bytes per entry | s | entries without a bar |"
echo "|---|---|---|---|---|---|---|---|"
for manager in "${managers[@]}"; do
  (cd "$work" && HOME=$work exec "$manager") >/dev/null 2>&1 &
  wm=$!
  sleep 2
  start "$binary"
  "$build/bin/bench_barshows" "$pid" "$shows" >"$work/out"
  row "$manager" "no file" ZRPlayer "$work/out"
  stop
  start "$binary" "$work/clip.mkv"
  "$build/bin/bench_barshows" "$pid" "$shows" >"$work/out"
  row "$manager" "playing" ZRPlayer "$work/out"
  # The control: as long again, nobody touching it.
  seconds=$(awk '$1 == "seconds" { printf "%d", $2 }' "$work/out")
  before=$(rss "$pid")
  sleep "$seconds"
  printf '| %s | playing, no entries for as long | ZRPlayer | %.1f | %.1f | %.0f | %s | |\n' "$manager" \
    "$(awk -v k="$before" 'BEGIN { print k / 1024 }')" "$(awk -v k="$(rss "$pid")" 'BEGIN { print k / 1024 }')" \
    "$(awk -v a="$before" -v b="$(rss "$pid")" -v n="$shows" 'BEGIN { print (b - a) * 1024 / n }')" "$seconds"
  stop
  start "$binary" "$work/clip.mkv"
  xdotool key space
  "$build/bin/bench_barshows" "$pid" "$shows" >"$work/out"
  row "$manager" "paused" ZRPlayer "$work/out"
  stop
  start mpv --no-config --force-window=yes --geometry=1085x644 --ao=null "$work/clip.mkv"
  "$build/bin/bench_barshows" "$pid" "$shows" 300 >"$work/out"
  row "$manager" "playing" mpv "$work/out"
  stop
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  wm=
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
