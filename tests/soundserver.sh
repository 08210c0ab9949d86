#!/usr/bin/env bash
# A private sound server as desktops have them, with a null sink "out" that plays in real time, its PulseAudio
# socket at <folder>/sound: soundserver.sh <pulseaudio|pipewire> <folder>. It runs until it gets TERM (or INT), then
# ends the server's processes. Each process's id is written to <folder>/<program>.pid, so that a test can stop
# one (SIGSTOP) as a hung server would be. The server answers once `pactl info` through that socket names "out" as
# the default sink. Nothing is read from or written to the caller's own sound setup: the server's runtime and
# configuration folders are under <folder>.
set -u
kind=$1 folder=$(cd "$2" && pwd)
mkdir -p "$folder/run" && chmod 700 "$folder/run"
export XDG_RUNTIME_DIR=$folder/run
pids=()
finish() {
  [ ${#pids[@]} -eq 0 ] || kill -CONT "${pids[@]}" 2>/dev/null
  [ ${#pids[@]} -eq 0 ] || kill -TERM "${pids[@]}" 2>/dev/null
  wait
  exit 0
}
trap finish TERM INT HUP

start() {
  "$@" 2>>"$folder/$kind.log" &
  pids+=($!)
  echo $! >"$folder/$(basename "$1").pid"
}

case $kind in
pulseaudio)
  start pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes --log-target=stderr --log-level=error \
    -L "module-null-sink sink_name=out" -L "module-native-protocol-unix socket=$folder/sound auth-anonymous=1"
  ;;
pipewire)
  # PipeWire's dummy driver clocks the null sink in real time; WirePlumber makes it the default sink and needs a
  # session bus, which is its own here.
  export XDG_CONFIG_HOME=$folder/config PIPEWIRE_RUNTIME_DIR=$folder/run
  mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d" "$XDG_CONFIG_HOME/pipewire/pipewire-pulse.conf.d"
  cat >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/sink.conf" <<'EOF'
context.objects = [
  { factory = adapter
    args = { factory.name = support.null-audio-sink node.name = out node.description = out
             media.class = Audio/Sink audio.position = [ FL FR ] } }
]
EOF
  cat >"$XDG_CONFIG_HOME/pipewire/pipewire-pulse.conf.d/socket.conf" <<EOF
pulse.properties = { server.address = [ "unix:$folder/sound" ] }
EOF
  unset DBUS_SESSION_BUS_ADDRESS
  start pipewire
  for _ in $(seq 300); do [ -S "$folder/run/pipewire-0" ] && break; sleep 0.1; done
  # The session bus is a process of ours, ended with the others: dbus-run-session leaves its bus behind on TERM.
  start dbus-daemon --session --nofork --nopidfile --address="unix:path=$folder/run/bus"
  for _ in $(seq 300); do [ -S "$folder/run/bus" ] && break; sleep 0.1; done
  DBUS_SESSION_BUS_ADDRESS=unix:path=$folder/run/bus start wireplumber
  start pipewire-pulse
  ;;
*)
  echo "soundserver: unknown server $kind" >&2
  exit 2
  ;;
esac
# A server that ends by itself ends the others.
wait -n
finish
