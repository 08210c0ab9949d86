#!/usr/bin/env bash
# CPU the player spends at rest with a stored playlist of ZR_BENCH_ROWS rows (200): the playlist panel shown,
# then the same with the panel closed, no file playing, the pointer parked in a corner away from the window.
# Each figure is ZR_BENCH_RUNS runs (5), shown and closed interleaved, of ZR_BENCH_SPAN seconds (20) after
# ZR_BENCH_SETTLE seconds (6) of settling (the list is read and its rows are made at the first show).
# ZR_BUILD_DIR picks the build to measure (e.g. a build of main, for the figure before a change).
# Runs on a display of its own (ZR_BENCH_DISPLAY, :59) with openbox as the window manager.
# Prints, per case, CPU seconds of the whole process (all threads) over the span: median (min-max), and the
# same as percent of one core.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
rows=${ZR_BENCH_ROWS:-200}
display=${ZR_BENCH_DISPLAY:-:59}
. "$top/bench/idle/common.sh"

start_display "$display"
openbox --sm-disable >/dev/null 2>&1 &
wm=$!

# The rows name real clips: one short clip, linked under as many names.
ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=duration=2 \
  -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -shortest "$work/clip.mp4"
mkdir -p "$work/clips"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<ROOTITEM>'
  for i in $(seq -w 1 "$rows"); do
    ln -s "$work/clip.mp4" "$work/clips/clip $i.mp4"
    printf '<Path_item PlayList_path_="%s"><PLAYLIST_INFO_ Duration_="2000000" OnlyAudio_="0" Play_to_time_="0"' \
      "$work/clips/clip $i.mp4"
    printf ' Size_="1000" CREACTTIME_="1700000000" Filename="clip %s.mp4" File_isDVD="0"/></Path_item>\n' "$i"
  done
  echo '</ROOTITEM>'
} >"$work/PlayListFile.xml"

# measure <Y|N>: CPU seconds over the span with the panel hidden (Y) or shown (N).
measure() {
  local hidden=$1 home pid
  home=$(mktemp -d "$work/home.XXXXXX")
  mkdir -p "$home/run" "$home/.local/share/ZRPlayer" && chmod 700 "$home/run"
  cp "$work/PlayListFile.xml" "$home/.local/share/ZRPlayer/"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<ROOTITEM><PlayList_Hide_Item PlayList_Hide_Item_Value="%s"/></ROOTITEM>\n' \
    "$hidden" >"$home/.local/share/ZRPlayer/DefaultSetting.xml"
  HOME="$home" XDG_RUNTIME_DIR="$home/run" XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
    TMPDIR="$home" ZR_AUDIO=null "$binary" >/dev/null 2>&1 &
  pid=$!
  find_window --name '^ZRPlayer$' >/dev/null
  settled_cpu "$pid"
}

echo "binary: $binary"
echo "cores: $(nproc), load at start: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs, span: ${span} s, rows: $rows"
shown=() closed=()
for _ in $(seq "$runs"); do
  shown+=("$(measure N)")
  closed+=("$(measure Y)")
done
for kind in shown closed; do
  if [ "$kind" = shown ]; then figures=("${shown[@]}"); else figures=("${closed[@]}"); fi
  s=$(printf '%s\n' "${figures[@]}" | summary)
  awk -v k="$kind" -v s="$s" -v span="$span" 'BEGIN {
    split(s, a, " "); printf "panel %-6s CPU s %s; %% of a core %.2f\n", k, s, 100 * a[1] / span }'
done
echo "load at end: $(cut -d' ' -f1-3 /proc/loadavg)"
