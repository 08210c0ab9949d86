#!/usr/bin/env bash
# Lip sync when the sound server's graph cycle changes while a stream plays, ours beside mpv: a private PipeWire with
# its PulseAudio service (tests/soundserver.sh) and the lip-sync bench's clip (bench_lipsync, a white picture and a
# tone every 2 s), its cycle changed 4 s into the play in each way: a quantum forced from 1024 to 2048, forced to
# 2048 and let go (1024, which the sink's monitor asks for), a client asking for 5 ms (pacat, 256) that ends, and one
# that comes. Prints sound minus picture in milliseconds of the flashes from 2 s after the change on, for 12 s: the
# median over the runs' medians (the least and the most of any flash). ZR_BENCH_RUNS (3) runs each side in turns.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
runs=${ZR_BENCH_RUNS:-3}
# shellcheck source=soundserver.sh
source "$top/bench/codec/soundserver.sh"
start_sound_server pipewire
export PIPEWIRE_RUNTIME_DIR=$work/pipewire/run
"$build/bin/bench_lipsync" make "$work/sync.mp4" 0

quantum() { pw-metadata -n settings 0 clock.force-quantum "$1" >/dev/null; }
client="pacat --latency-msec=5 /dev/zero >/dev/null 2>&1 & echo \$! >$work/client.pid"
# before <case>: sets the cycle the play starts with; change <case>: the command that changes it; after: back to the
# server's own.
before() {
  case $1 in
  grown) quantum 1024 ;;
  letgo) quantum 2048 ;;
  clientends) sh -c "$client" ;;
  esac
}
change() {
  case $1 in
  grown) echo "pw-metadata -n settings 0 clock.force-quantum 2048 >/dev/null" ;;
  letgo) echo "pw-metadata -n settings 0 clock.force-quantum 0 >/dev/null" ;;
  clientends) echo "kill \$(cat $work/client.pid)" ;;
  clientcomes) echo "$client" ;;
  esac
}
after() {
  quantum 0
  [ ! -f "$work/client.pid" ] || { kill "$(cat "$work/client.pid")" 2>/dev/null || true; rm -f "$work/client.pid"; }
  sleep 1
}
# summary <bench_lipsync output lines...>: "median (least to most)".
summary() {
  local medians least most
  medians=$(printf '%s\n' "$@" | cut -d' ' -f1 | sort -n | awk '{v[NR] = $1} END {printf "%.1f", v[int((NR + 1) / 2)]}')
  least=$(printf '%s\n' "$@" | cut -d' ' -f2 | sort -n | head -1)
  most=$(printf '%s\n' "$@" | cut -d' ' -f3 | sort -n | tail -1)
  echo "$medians ($least to $most)"
}

echo "## Lip sync as the PipeWire graph's cycle changes, sound minus picture in ms from 2 s after the change" \
  "(cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs)"
for case in grown letgo clientends clientcomes; do
  ours=() theirs=()
  for _ in $(seq "$runs"); do
    before "$case"
    ours+=("$(ZR_LIPSYNC_CHANGE=$(change "$case") env -u ZR_AUDIO "$build/bin/bench_lipsync" "$work/sync.mp4" 2 change \
      2>/dev/null)")
    after
    before "$case"
    theirs+=("$(ZR_LIPSYNC_CHANGE=$(change "$case") "$build/bin/bench_lipsync" "$work/sync.mp4" 2 change mpv 2>/dev/null)")
    after
  done
  echo "$case: ours $(summary "${ours[@]}"); mpv $(summary "${theirs[@]}")"
done
