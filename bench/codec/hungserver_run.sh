#!/usr/bin/env bash
# A sound server that hangs, beside mpv (bench_hungserver): a 30 s 640x360 H.264 + AAC clip played while the server
# that PULSE_SERVER names takes connections and never answers them, and while a private server (PulseAudio, then
# PipeWire with its PulseAudio service; tests/soundserver.sh) is stopped with SIGSTOP as it plays: all of its
# processes, and on PipeWire its PulseAudio service alone. ZR_BENCH_RUNS runs (3) of each side in turns; mpv waits
# ZR_BENCH_MPV_WAIT seconds (30) for a hung server. Then audio-track switches (an MPEG-TS of two programs, the first
# with two audio tracks) on a private PulseAudio that answers, on the hanging socket and on the PulseAudio found lost
# after a SIGSTOP. ZR_BENCH_CASES picks some of the cases (default "hung pulseaudio pipewire pipewire-pulse switch").
# Prints each figure as median (min-max).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
runs=${ZR_BENCH_RUNS:-3}
cases=${ZR_BENCH_CASES:-hung pulseaudio pipewire pipewire-pulse switch}
bench=$build/bin/bench_hungserver
work=$(mktemp -d)
server=
# end_server: ends the server, and what its bus (PipeWire's session manager has one) leaves behind, found by the
# home the server was given.
end_server() {
  [ -n "$server" ] || return 0
  kill "$server" 2>/dev/null || true
  wait "$server" 2>/dev/null || true
  server=
  local left
  left=$(grep -lsxzF "HOME=$work/home" /proc/[0-9]*/environ | cut -d/ -f3 || true)
  [ -z "$left" ] || kill $left 2>/dev/null || true
}
trap 'end_server; rm -rf "$work"' EXIT

clip=$work/clip.mp4
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x360:rate=25:duration=30 -f lavfi -i sine=frequency=440:duration=30 \
  -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac -shortest "$clip"

programs=$work/programs.ts
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=640x360:rate=25:duration=30 -f lavfi -i sine=frequency=440:duration=30 \
  -f lavfi -i sine=frequency=880:duration=30 -f lavfi -i testsrc2=size=320x180:rate=25:duration=30 \
  -f lavfi -i sine=frequency=660:duration=30 -map 0 -map 1 -map 2 -map 3 -map 4 -c:v libx264 -preset veryfast \
  -pix_fmt yuv420p -c:a mp2 -program title=A:st=0:st=1:st=2 -program title=B:st=3:st=4 -f mpegts "$programs"

# shellcheck source=bench/codec/stats.sh
source "$top/bench/codec/stats.sh"
# column <n> <lines...>: "median (min-max)" of the n-th figure.
column() {
  local n=$1
  shift
  printf '%s\n' "$@" | awk -v n="$n" '{print $n}' | spread %g
}

echo "## A sound server that hangs (cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs)"
if [[ " $cases " == *" hung "* ]]; then
  ours=() theirs=()
  for _ in $(seq "$runs"); do
    ours+=("$(env -u ZR_AUDIO "$bench" "$clip" hung)")
    theirs+=("$("$bench" "$clip" hung mpv)")
  done
  set -- "${ours[@]}"
  echo "hung, ours: open $(column 1 "$@") ms; slowest pause $(column 2 "$@"), play $(column 3 "$@"),"\
    "seek $(column 4 "$@"), tick $(column 5 "$@") ms; the position stood still at most $(column 6 "$@") s;"\
    "close $(column 7 "$@") ms"
  set -- "${theirs[@]}"
  echo "hung, mpv: playing after $(column 1 "$@") s (-1: not within ${ZR_BENCH_MPV_WAIT:-30} s);"\
    "slowest IPC answer $(column 2 "$@") ms"
fi

# start_server <kind> <folder>: a private server of that kind in the folder, waited for; PULSE_SERVER leads to it.
start_server() {
  mkdir -p "$work/home"
  HOME=$work/home "$top/tests/soundserver.sh" "$1" "$2" >/dev/null 2>&1 &
  server=$!
  export PULSE_SERVER=unix:$2/sound
  for _ in $(seq 300); do pactl info 2>/dev/null | grep -qx "Default Sink: out" && break; sleep 0.1; done
}

# stopped <kind> <program>: the server of that kind stopped while the clip plays.
stopped() {
  local kind=$1 program=$2 folder
  folder=$(mktemp -d "$work/server.XXXX")
  start_server "$kind" "$folder"
  ours=() theirs=()
  for _ in $(seq "$runs"); do
    ours+=("$(env -u ZR_AUDIO "$bench" "$clip" stopped "$folder" "$program")")
    theirs+=("$("$bench" "$clip" stopped "$folder" "$program" mpv)")
  done
  end_server
  set -- "${ours[@]}"
  echo "$kind, $program stopped, ours: stood still $(column 1 "$@") s; ran $(column 2 "$@") s in 4 s;"\
    "$(column 3 "$@") pictures; slowest pause $(column 4 "$@"), play $(column 5 "$@"), seek $(column 6 "$@"),"\
    "tick $(column 7 "$@") ms; heard again $(column 8 "$@") s after SIGCONT; most back $(column 9 "$@") s;"\
    "close $(column 10 "$@") ms"
  set -- "${theirs[@]}"
  echo "$kind, $program stopped, mpv: stood still $(column 1 "$@") s; ran $(column 2 "$@") s in 4 s;"\
    "$(column 3 "$@") pictures; slowest IPC answer $(column 4 "$@") ms; heard again $(column 5 "$@") s after"\
    "SIGCONT; most back $(column 6 "$@") s"
}
[[ " $cases " != *" pulseaudio "* ]] || stopped pulseaudio '*'
[[ " $cases " != *" pipewire "* ]] || stopped pipewire '*'
[[ " $cases " != *" pipewire-pulse "* ]] || stopped pipewire pipewire-pulse

# switches <kind>: audio-track switches while the server answers, hangs (the socket above) or is stopped.
switches() {
  local kind=$1 folder
  folder=$(mktemp -d "$work/server.XXXX")
  [ "$kind" = hung ] || start_server pulseaudio "$folder"
  ours=() theirs=()
  for _ in $(seq "$runs"); do
    ours+=("$(env -u ZR_AUDIO "$bench" "$programs" switch "$kind" "$folder")")
    [ "$kind" = hung ] || theirs+=("$("$bench" "$programs" switch "$kind" "$folder" mpv)")
  done
  end_server
  set -- "${ours[@]}"
  echo "switch, PulseAudio $kind, ours: slowest track switch $(column 1 "$@") ms, median $(column 2 "$@") ms;"\
    "program switch $(column 3 "$@") ms; most back $(column 4 "$@") s; heard $(column 5 "$@") s after"
  [ "$kind" != hung ] || return 0
  set -- "${theirs[@]}"
  echo "switch, PulseAudio $kind, mpv: slowest aid switch $(column 1 "$@") ms, median $(column 2 "$@") ms;"\
    "most back $(column 3 "$@") s; heard $(column 4 "$@") s after"
}
if [[ " $cases " == *" switch "* ]]; then
  switches answers
  switches hung
  switches stopped
fi
