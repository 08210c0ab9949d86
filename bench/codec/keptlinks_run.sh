#!/usr/bin/env bash
# The memory the links kept of walked Ogg files hold (bench_keptlinks): 64 names (hard links) of one damaged file of
# 16 MB whose pages are small and state no position (Opus in pages of one packet of 2.5 ms, each stating granule 0,
# over and over), probed one after another, as a loading run probes a folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
[ -x "$build/bin/bench_keptlinks" ] || bash "$top/scripts/build.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=60 \
  -c:a libopus -b:a 6k -frame_duration 2.5 -page_duration 1 "$work/tiny.opus"
python3 - "$top/tests/fixtures" "$work/tiny.opus" "$work/damaged.ogg" <<'PY'
import sys
sys.path.insert(0, sys.argv[1])
import oggpages
oggpages.repeat_sound(open(sys.argv[2], 'rb').read(), sys.argv[3], 16 << 20, 0)
PY
for n in $(seq 64); do ln "$work/damaged.ogg" "$work/name$n.ogg"; done
echo "## Links kept of walked Ogg files"
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); one file of $(($(stat -c %s "$work/damaged.ogg") / 1000000)) MB under 64 names"
"$build/bin/bench_keptlinks" "$work"/name*.ogg
