#!/usr/bin/env bash
# Lip sync on a sound server, ours beside mpv: a private server with a sink that plays in real time, as on a desktop
# (PulseAudio, then PipeWire with its PulseAudio service; ZR_LIPSYNC_SERVERS picks them), and a 40 s 1280x720 H.264 +
# AAC clip, black with a white picture and a 40 ms 1 kHz tone every 2 s.
# Each white picture as handed over (our frame callback; mpv's terminal output, --vo=tct, as it writes it) is paired
# with its tone as the sink's monitor hears it (bench_lipsync). Prints sound minus picture in milliseconds, median
# (min-max) over the runs' medians, per case: from the start, after a seek, after a pause long enough to let the
# device go, at 140 % and 60 %, with the sound set 200 ms after the pictures; and the same clip with its tones made
# 100 ms late, which the measure must read 100 ms later. Then how far the pictures and the tones lie off their
# cadence: the median over the runs of each run's median distance, ms, and the largest distance of all runs.
# ZR_BENCH_RUNS (3) runs each side in turns.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
runs=${ZR_BENCH_RUNS:-3}
# shellcheck source=soundserver.sh
source "$top/bench/codec/soundserver.sh"

"$build/bin/bench_lipsync" make "$work/sync.mp4" 0
"$build/bin/bench_lipsync" make "$work/late.mp4" 0.1

# median <values...>: "median (min-max)".
median() {
  printf '%s\n' "$@" | sort -n | awk '{v[NR] = $1} END {printf "%.1f (%.1f to %.1f)", v[int((NR + 1) / 2)], v[1], v[NR]}'
}
# cadence <bench_lipsync output lines...>: "pictures/tones off cadence, ms: the median of the runs' medians (the
# largest of all)".
cadence() {
  local field values=()
  for field in 5 7; do
    values+=("$(printf '%s\n' "$@" | cut -d' ' -f$field | sort -n | awk '{v[NR] = $1} END {printf "%.1f", v[int((NR + 1) / 2)]}')")
  done
  for field in 6 8; do
    values+=("$(printf '%s\n' "$@" | cut -d' ' -f$field | sort -n | tail -1)")
  done
  echo "${values[0]}/${values[1]} (largest ${values[2]}/${values[3]})"
}
for kind in ${ZR_LIPSYNC_SERVERS:-pulseaudio pipewire}; do
  start_sound_server "$kind"
  echo "## Lip sync on $kind, sound minus picture in ms (cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs)"
  for case in start seek pause speed140 speed60 delay200 late; do
    clip=$work/sync.mp4 which=$case
    [ "$case" = late ] && clip=$work/late.mp4 which=start
    ours=() theirs=()
    for _ in $(seq "$runs"); do
      ours+=("$(env -u ZR_AUDIO "$build/bin/bench_lipsync" "$clip" 2 "$which" 2>/dev/null)")
      theirs+=("$("$build/bin/bench_lipsync" "$clip" 2 "$which" mpv 2>/dev/null)")
    done
    echo "$case: ours $(median "${ours[@]%% *}"), off cadence $(cadence "${ours[@]}");" \
      "mpv $(median "${theirs[@]%% *}"), off cadence $(cadence "${theirs[@]}")"
  done
done
