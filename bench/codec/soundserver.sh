# Sourced by the benchmarks on a sound server: makes $work, starts a private sound server there with a sink that plays
# in real time, as on a desktop (tests/soundserver.sh: PulseAudio, or PipeWire with its PulseAudio service when
# ZR_BENCH_SOUND=pipewire), points PULSE_SERVER at it, and ends the server and removes $work on exit.
# start_sound_server <pulseaudio|pipewire> ends the server before and starts that one.
work=$(mktemp -d)
server=
stop_sound_server() {
  [ -z "$server" ] || { kill "$server" 2>/dev/null; wait "$server" 2>/dev/null || true; }
  server=
}
cleanup() {
  stop_sound_server
  rm -rf "$work"
}
trap cleanup EXIT

start_sound_server() {
  stop_sound_server
  mkdir -p "$work/$1"
  HOME=$work "$top/tests/soundserver.sh" "$1" "$work/$1" 2>/dev/null &
  server=$!
  export PULSE_SERVER=unix:$work/$1/sound
  for _ in $(seq 300); do
    pactl info 2>/dev/null | grep -qx "Default Sink: out" && return 0
    sleep 0.1
  done
  echo "bench: the $1 sound server did not start" >&2
  return 1
}
start_sound_server "${ZR_BENCH_SOUND:-pulseaudio}"
