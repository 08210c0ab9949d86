#!/usr/bin/env bash
# The start of the sound on a sound server, beside mpv: a private PulseAudio server with a sink that plays in real
# time, as on a desktop, and a 10 s MPEG-TS clip with AAC played from the open, ZR_BENCH_RUNS times (5) each side in
# turns. Prints, per side: seconds from the play to when the position started to run (the wall time it passed 0.5 s,
# less 0.5 s), the most it ever went back (seconds) and the position 3.5 s after the play, median (min-max). mpv's position is read through its IPC
# socket every few milliseconds.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
runs=${ZR_BENCH_RUNS:-5}
# shellcheck source=soundserver.sh
source "$top/bench/codec/soundserver.sh"

clip=$work/clip.ts
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x360:rate=25:duration=10 -f lavfi -i sine=frequency=440:duration=10 \
  -c:v libx264 -preset veryfast -c:a aac -shortest "$clip"

# mpv: the same three figures, read through its IPC socket.
mpv_run() {
  local socket=$work/mpv.sock
  rm -f "$socket"
  mpv --no-config --vo=null --ao=pulse --input-ipc-server="$socket" "$clip" >/dev/null 2>&1 &
  local pid=$!
  python3 - "$socket" <<'PY'
import json, socket, sys, time
path = sys.argv[1]
for _ in range(3000):
    try:
        s = socket.socket(socket.AF_UNIX); s.connect(path); break
    except OSError:
        time.sleep(0.001)
start = time.monotonic()
f = s.makefile("rw")
moved, highest, back, position = -1.0, 0.0, 0.0, 0.0
while True:
    wall = time.monotonic() - start
    f.write(json.dumps({"command": ["get_property", "time-pos"]}) + "\n"); f.flush()
    while True:
        reply = json.loads(f.readline())
        if "error" in reply:
            break
    value = reply.get("data")
    if isinstance(value, (int, float)):
        position = value
        if moved < 0 and position >= 0.5:
            moved = wall - position
        back = max(back, highest - position)
        highest = max(highest, position)
    if wall >= 3.5:
        break
    time.sleep(0.001)
print("%.3f %.3f %.3f" % (moved, back, position))
PY
  kill $pid 2>/dev/null || true
  wait $pid 2>/dev/null || true
}

ours=() theirs=()
for _ in $(seq "$runs"); do
  ours+=("$(env -u ZR_AUDIO "$build/bin/bench_soundstart" "$clip" 3.5)")
  theirs+=("$(mpv_run)")
done
# column <n> <lines...>: "median (min-max)" of the n-th figure.
column() {
  local n=$1
  shift
  printf '%s\n' "$@" | awk -v n="$n" '{print $n}' | sort -n |
    awk '{v[NR] = $1} END {printf "%.2f (%.2f-%.2f)", v[int((NR + 1) / 2)], v[1], v[NR]}'
}
echo "## Start of the sound on a sound server (cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs)"
for side in ours mpv; do
  if [ $side = ours ]; then set -- "${ours[@]}"; else set -- "${theirs[@]}"; fi
  echo "$side: runs from $(column 1 "$@") s after play; most back $(column 2 "$@") s; at 3.5 s: $(column 3 "$@") s"
done
