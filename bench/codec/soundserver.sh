# Sourced by the benchmarks on a sound server: makes $work, starts a private PulseAudio server there with a sink that
# plays in real time, as on a desktop, points PULSE_SERVER at it, and ends the server and removes $work on exit.
work=$(mktemp -d)
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/run" && chmod 700 "$work/run"
HOME=$work XDG_RUNTIME_DIR=$work/run pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
  --log-target=stderr --log-level=error -L "module-null-sink sink_name=out" \
  -L "module-native-protocol-unix socket=$work/sound auth-anonymous=1" 2>/dev/null &
server=$!
export PULSE_SERVER=unix:$work/sound
for _ in $(seq 300); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
