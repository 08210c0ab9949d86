#!/usr/bin/env bash
# A resume after a pause that let the sound device go, beside mpv: when the picture and the sound move again after
# the click or the key. bench/lipsync/resume.sh [player...] (default: $ZR_BUILD_DIR, else this tree's build/,
# bin/ZRPlayer) plays a 40 s 1280x720 clip whose hues turn (every picture differs from the one before) under a steady
# tone, full screen on an Xvfb of its own with openbox, its sound going to a private PulseAudio with a null sink
# (tests/soundserver.sh). Each player given (a binary in a build's bin/, beside its Resources) pauses 3 s in with
# Space, waits 1.5 s (its stream let go after a second), and plays on from the control bar's play button, then in
# another run with Space; mpv (--fs) pauses and plays on through its IPC socket. One ffmpeg process records the
# middle of the screen (x11grab, 50 pictures a second, shrunk to 16x9 grey) and the sink's monitor, both stamped by
# the wall clock (bench/lipsync/resume.py reads it). ZR_BENCH_RUNS rounds (3). Prints each figure as median (min-max)
# in seconds after the click or key.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
players=("$@")
[ ${#players[@]} -gt 0 ] || players=("${ZR_BUILD_DIR:-$top/build}/bin/ZRPlayer")
runs=${ZR_BENCH_RUNS:-3}

rate=50
name=bench/lipsync/resume
# shellcheck source=bench/lipsync/common.sh
. "$here/common.sh"
start_server pulseaudio

ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=s=1280x720:r=25:d=40,hue=h=t*200" \
  -f lavfi -i "sine=frequency=1000:sample_rate=48000:duration=40" -pix_fmt yuv420p -c:v libx264 -preset veryfast \
  -c:a aac "$work/clip.mp4"

# ours <player> <button|space>: sets $from to the moment of the click or key that plays on.
ours() {
  local player=$1 how=$2 home window bar X Y WIDTH HEIGHT
  home=$(mktemp -d "$work/ours.XXXXXX")
  mkdir -p "$home/run" && chmod 700 "$home/run"
  HOME=$home XDG_RUNTIME_DIR=$home/run XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share \
    XDG_CACHE_HOME=$work/cache-ours TMPDIR=$home setsid "$player" "$work/clip.mp4" >"$work/ours.log" 2>&1 &
  playing=$!
  window=$(window_of "$playing" '^ZRPlayer') || return 1
  timeout 10 xdotool windowactivate --sync "$window"
  xdotool key alt+a
  waits 30 bash -c "xdotool getwindowgeometry '$window' | grep -q 'Geometry: 1280x720'"
  sleep 3
  xdotool key space
  sleep 1.5
  if [ "$how" = button ]; then
    # The pointer brings the bar up; its play button stands left of its middle.
    xdotool mousemove 640 400 sleep 0.2 mousemove 645 405 sleep 0.3
    for bar in $(xdotool search --all --onlyvisible --pid "$playing" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$bar" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
      [ "$HEIGHT" = 60 ] && break
    done
    xdotool mousemove $((X + WIDTH / 2 - 43)) $((Y + 24)) sleep 0.3
    from=$(now)
    xdotool click 1
  else
    xdotool mousemove 1279 719 sleep 0.3
    from=$(now)
    xdotool key space
  fi
  sleep 3
  stop_player 0
  rm -rf "$home"
}

theirs() {
  rm -f "$work/mpv.socket"
  setsid mpv --no-config --fs --vo=gpu --gpu-sw=yes --ao=pulse --osd-level=0 \
    --input-ipc-server="$work/mpv.socket" "$work/clip.mp4" >"$work/mpv.log" 2>&1 &
  playing=$!
  window_of "$playing" >/dev/null && waits 30 test -S "$work/mpv.socket" || return 1
  sleep 3
  mpv_command '{"command": ["set_property", "pause", true]}'
  sleep 1.5
  from=$(now)
  mpv_command '{"command": ["set_property", "pause", false]}'
  sleep 3
  stop_player 0
}

# shellcheck source=bench/codec/stats.sh
source "$top/bench/codec/stats.sh"
declare -A figures
for _ in $(seq "$runs"); do
  for player in "${players[@]}"; do
    for how in button space; do
      record "$work/rec.nut"
      ours "$player" "$how" || echo "bench/lipsync/resume: $player $how: a step failed" >&2
      stop_recording
      figures["$player $how"]+="$(python3 "$here/resume.py" "$work/rec.nut" "$from")"$'\n'
    done
  done
  record "$work/rec.nut"
  theirs || echo "bench/lipsync/resume: mpv: a step failed" >&2
  stop_recording
  figures[mpv]+="$(python3 "$here/resume.py" "$work/rec.nut" "$from")"$'\n'
done

echo "## A resume after 1.5 s of pause (cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs)"
for key in "${!figures[@]}"; do
  lines=${figures[$key]}
  echo "$key: picture $(awk 'NF {print $2}' <<<"$lines" | spread %g) s, sound $(awk 'NF {print $4}' <<<"$lines" | spread %g) s"
done | sort
