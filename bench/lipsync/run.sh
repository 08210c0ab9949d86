#!/usr/bin/env bash
# Lip sync beside mpv: the sound minus the picture as a viewer meets them, in ms (negative: the sound comes first).
# bench/lipsync/run.sh [build folder] (default: $ZR_BUILD_DIR, else this tree's build/) plays clips in that
# folder's bin/ZRPlayer and in mpv, full screen on an Xvfb of its own with openbox, their sound going to a private
# sound server with a null sink (tests/soundserver.sh: PulseAudio, then PipeWire with its PulseAudio service); everything
# runs in a temporary HOME. One ffmpeg process records the screen
# (x11grab, 50 pictures a second, the middle of it shrunk to 16x9 grey) and the sink's monitor (pulse input) with
# -copyts, both stamped by the wall clock. The clips (1280x720, 25 fps, 40 s) are black with one white picture at
# 1 s, 3 s, 5 s ... and a 40 ms 1 kHz beep at the same times; each flash is paired with the nearest beep
# (bench/lipsync/pair.py). Rows: the MP4 (H.264 + AAC) from the start, after a seek of +10 s, after a 3 s pause;
# a VP9 + Opus WebM; an MPEG-TS (H.264 + AAC); speed 140 % and 60 %; an audio delay of +200 ms set in the
# settings dialog (mpv: its audio-delay property); and the control, the MP4 with its beeps 100 ms late, which
# must read about 100 ms above the plain MP4 for both players. Ours takes its keys (Alt+A, Ctrl+F, Space,
# Shift+F, Shift+D) and the dialog from xdotool; mpv gets --fs and the same changes through its IPC socket.
# ZR_BENCH_RUNS rounds (3), ZR_LIPSYNC_ROWS picks rows (start seek pause webm ts fast slow delay late),
# ZR_LIPSYNC_SERVERS the servers (pulseaudio pipewire), ZR_LIPSYNC_KEEP names a folder that keeps each run's pairs and
# player's log (a folder per server), ZR_LIPSYNC_RATE the screen's pictures a second (50).
# Besides sound minus picture, the table gives how far the flashes and the beeps lie off their cadence: a clock that
# runs unevenly moves the pictures off it while the sound keeps it.
# At 50, the 100 grabs between two flashes put every flash of a run at the same phase of the grabs: a flash's onset
# is taken halfway between the last dark and the first bright grab, so a run's figure is off by up to 10 ms either
# way, the same for all its flashes, and steps by 20 ms where the phase drifts across a grab. At 50.1 the phase
# moves 4 ms a flash and the error averages out over five flashes.
# A round takes about 15 minutes on each server.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build=$(cd "${1:-${ZR_BUILD_DIR:-$top/build}}" && pwd)
player=$build/bin/ZRPlayer
runs=${ZR_BENCH_RUNS:-3}
rate=${ZR_LIPSYNC_RATE:-50}
read -ra rows <<<"${ZR_LIPSYNC_ROWS:-start seek pause webm ts fast slow delay late}"
read -ra servers <<<"${ZR_LIPSYNC_SERVERS:-pulseaudio pipewire}"
[ -x "$player" ] || { echo "bench/lipsync: no $player (build ZRPlayer first)" >&2; exit 1; }
began=$(date +%s)

name=bench/lipsync
# shellcheck source=bench/lipsync/common.sh
. "$here/common.sh"
mkdir -p "$work/pairs"

# The clips: a white picture and a beep every 2 s from 1 s on; the control's beeps come 100 ms after its flashes.
length=40
flash="drawbox=w=iw:h=ih:color=white:t=fill:enable='eq(mod(n\,50)\,25)'"
clip() { # clip <file> <beep lateness in s> <encoding options...>
  local file=$1 late=$2
  shift 2
  ffmpeg -nostdin -v error -y \
    -f lavfi -i "color=black:s=1280x720:r=25:d=$length,$flash" \
    -f lavfi -i "aevalsrc=exprs='0.5*sin(2*PI*1000*t)*lt(mod(t+1-$late\,2)\,0.04)':s=48000:d=$length" \
    -pix_fmt yuv420p -g 50 "$@" "$work/$file"
}
h264=(-c:v libx264 -preset veryfast -c:a aac -b:a 128k)
clip plain.mp4 0 "${h264[@]}"
clip late.mp4 0.1 "${h264[@]}"
clip plain.ts 0 "${h264[@]}" -f mpegts
clip plain.webm 0 -c:v libvpx-vp9 -deadline realtime -cpu-used 8 -b:v 1M -c:a libopus -b:a 96k

later() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a + b }'; }

# The settings dialog of ours, over the window: the synchronisation tag, the audio delay typed, then OK.
# The places are those of the dialog's fixed 856x281 layout.
set_delay() {
  local dialog X Y
  xdotool key ctrl+a
  dialog=$(window_of "$playing" '^Settings$') || return 1
  eval "$(xdotool getwindowgeometry --shell "$dialog" | grep -E '^[XY]=')"
  xdotool mousemove $((X + 608)) $((Y + 38)) click 1 sleep 0.5 \
    mousemove $((X + 728)) $((Y + 153)) click 1 sleep 0.2 \
    key End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace type "$1"
  xdotool sleep 0.3 mousemove $((X + 692)) $((Y + 251)) click 1 sleep 0.3 mousemove 1279 719
}

# play_<player> <row> <clip> <log> plays the clip and sets $from and $to: the time from which the flashes count
# (after the row's change) and the end of the play.
# Ours gets a fresh home each run, so that no setting of an earlier run is left; at the end of the clip it logs
# the pictures it showed and dropped.
play_ours() {
  local row=$1 file=$2 log=$3 home window
  home=$(mktemp -d "$work/ours.XXXXXX")
  mkdir -p "$home/run" && chmod 700 "$home/run"
  HOME=$home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$work/cache-ours TMPDIR=$home QT_LOGGING_RULES=zrplayer.info=true \
    setsid "$player" "$work/$file" >"$log" 2>&1 &
  playing=$!
  from=$(now)
  if window=$(window_of "$playing" '^ZRPlayer') && timeout 10 xdotool windowactivate --sync "$window"; then
    # A dialog opens under a full-screen window: the delay is set before.
    if [ "$row" = delay ]; then
      set_delay 0.2 && timeout 10 xdotool windowactivate --sync "$window"
      from=$(later "$(now)" 1)
    fi
    xdotool key alt+a
    waits 30 bash -c "xdotool getwindowgeometry '$window' | grep -q 'Geometry: 1280x720'" ||
      echo "bench/lipsync: ours did not fill the screen" >&2
    case $row in
      seek) sleep 3; xdotool key ctrl+f; from=$(now) ;;
      pause) sleep 3; xdotool key space; sleep 3; xdotool key space; from=$(now) ;;
      fast) xdotool key shift+f shift+f; from=$(later "$(now)" 1) ;;
      slow) xdotool key shift+d shift+d; from=$(later "$(now)" 1) ;;
    esac
    waits $((length * 2 + 30)) grep -q "pictures shown" "$log"
  fi
  stop_player 0
  to=$(now)
  rm -rf "$home"
}

# Mpv ends at the end of the clip.
play_mpv() {
  local row=$1 file=$2 log=$3
  rm -f "$work/mpv.socket"
  setsid mpv --no-config --fs --vo=gpu --gpu-sw=yes --ao=pulse --osd-level=0 \
    --input-ipc-server="$work/mpv.socket" "$work/$file" >"$log" 2>&1 &
  playing=$!
  from=$(now)
  if window_of "$playing" >/dev/null && waits 30 test -S "$work/mpv.socket"; then
    case $row in
      seek) sleep 3; mpv_command '{"command": ["seek", 10, "relative+exact"]}'; from=$(now) ;;
      pause) sleep 3; mpv_command '{"command": ["set_property", "pause", true]}'; sleep 3
             mpv_command '{"command": ["set_property", "pause", false]}'; from=$(now) ;;
      fast) mpv_command '{"command": ["set_property", "speed", 1.4]}'; from=$(later "$(now)" 1) ;;
      slow) mpv_command '{"command": ["set_property", "speed", 0.6]}'; from=$(later "$(now)" 1) ;;
      delay) mpv_command '{"command": ["set_property", "audio-delay", 0.2]}'; from=$(later "$(now)" 1) ;;
    esac
  fi
  stop_player $((length * 2 + 30))
  to=$(now)
}

# dropped <player> <log>: the pictures the player says it dropped ("-" when ours did not reach the end).
dropped() {
  if [ "$1" = ours ]; then
    sed -n 's/.*pictures shown .* dropped \([0-9]*\);.*/\1/p' "$2" | grep . || echo -
  else
    grep -ao 'Dropped: [0-9]*' "$2" | tail -1 | cut -d' ' -f2 | grep . || echo 0
  fi
}

clip_of() {
  case $1 in
    webm) echo plain.webm ;;
    ts) echo plain.ts ;;
    late) echo late.mp4 ;;
    *) echo plain.mp4 ;;
  esac
}

echo "## Lip sync beside mpv"
echo
echo "$(date +%F): $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the start; build $build;"
echo "$(mpv --version | head -1 | cut -d' ' -f1-2), $(ffmpeg -version | head -1 | cut -d' ' -f1-3); $runs runs;" \
  "the screen grabbed $rate times a second; rows: ${rows[*]}; servers: ${servers[*]}."
for kind in "${servers[@]}"; do
  start_server "$kind"
  pairs=$work/pairs/$kind
  mkdir -p "$pairs"
  for run in $(seq "$runs"); do
    for row in "${rows[@]}"; do
      for who in ours mpv; do
        name=$row.$who.$run
        record "$work/$name.nut"
        # A step that fails (a window that never shows) leaves fewer flashes, not a broken bench.
        "play_$who" "$row" "$(clip_of "$row")" "$work/$name.log" || echo "bench/lipsync: $kind $name: a step failed" >&2
        stop_recording
        python3 "$here/pair.py" measure "$work/$name.nut" "$from" "$to" >"$pairs/$name.pairs" ||
          echo "bench/lipsync: $kind $name: the recording could not be read" >&2
        echo "dropped $(dropped "$who" "$work/$name.log")" >>"$pairs/$name.pairs"
        if ! grep -q '^flash' "$pairs/$name.pairs"; then
          echo "bench/lipsync: $kind $name: no flash seen; the player's log ends:" >&2
          tail -5 "$work/$name.log" >&2
        fi
        cp "$work/$name.log" "$pairs/$name.log"
        rm -f "$work/$name.nut"
      done
    done
    echo "$kind: run $run done at load $(cut -d' ' -f1-3 /proc/loadavg)" >&2
  done
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg); $(( ($(date +%s) - began) / 60 )) minutes in all."
for kind in "${servers[@]}"; do
  echo
  echo "### On $kind"
  echo
  python3 "$here/pair.py" table "$work/pairs/$kind"
done
if [ -n "${ZR_LIPSYNC_KEEP:-}" ]; then
  mkdir -p "$ZR_LIPSYNC_KEEP" && cp -r "$work"/pairs/* "$ZR_LIPSYNC_KEEP"/
fi
# The resume after a pause, from the play button and from Space, on a display and a server of its own.
bash "$here/resume.sh" "$player"
