# Sourced by the idle benches and the bar's, $top set: their shared settings, a work folder and the cleanup, a
# display of their own, the CPU time of a process, and a median line.

binary=${ZR_BUILD_DIR:-$top/build}/bin/ZRPlayer
runs=${ZR_BENCH_RUNS:-5}
span=${ZR_BENCH_SPAN:-20}
settle=${ZR_BENCH_SETTLE:-6}
work=$(mktemp -d)
# Processes to end on exit: the display and, where a bench starts one, its window manager.
xvfb= wm= server=
cleanup() {
  [ -z "$wm$xvfb$server" ] || kill $wm $xvfb $server 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
. "$top/bench/findwindow.sh"
[ -x "$binary" ] || { echo "${0##*/}: no $binary (build ZRPlayer first)" >&2; exit 1; }

# start_display <display>: Xvfb on it (its pid in $xvfb, to end), waited for, the pointer parked in a corner away
# from every window.
start_display() {
  Xvfb "$1" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  export DISPLAY=$1
  for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  xdotool mousemove 1919 1079
}

# start_sound_server: a private PulseAudio server with a sink that plays in real time (its pid in $server, to end),
# waited for; PULSE_SERVER leads to it.
start_sound_server() {
  mkdir -p "$work/pulse" && chmod 700 "$work/pulse"
  HOME=$work/pulse XDG_RUNTIME_DIR=$work/pulse pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    --log-target=stderr --log-level=error -L "module-null-sink sink_name=out" \
    -L "module-native-protocol-unix socket=$work/sound auth-anonymous=1" 2>/dev/null &
  server=$!
  export PULSE_SERVER=unix:$work/sound
  for _ in $(seq 300); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
}

ticks=$(getconf CLK_TCK)
# CPU seconds of a process so far: user and system time of all its threads.
cpu() { awk -v t="$ticks" '{print ($14 + $15) / t}' "/proc/$1/stat"; }

# settled_cpu <pid>: after $settle seconds, the CPU seconds the process spends over $span seconds; then ends it.
settled_cpu() {
  local before after
  sleep "$settle"
  before=$(cpu "$1")
  sleep "$span"
  after=$(cpu "$1")
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
  awk -v a="$before" -v b="$after" 'BEGIN {printf "%.3f\n", b - a}'
}

# Figures on standard input, one a line: "median (min-max)".
summary() {
  sort -n | awk '{v[NR] = $1} END {printf "%.3f (%.3f-%.3f)", v[int((NR + 1) / 2)], v[1], v[NR]}'
}
