#!/usr/bin/env bash
# Runs one test executable in a private home: run_test.sh <offscreen|xvfb> <dbus|nodbus> <exe> [args...]
# The test gets fresh HOME and XDG folders, the null audio driver and no session bus unless asked for. With
# ZR_TEST_SOUND=server its sound goes to a private sound server instead, as on a desktop: PulseAudio with a sink
# that plays in real time (ZR_TEST_SOUND=pipewire: PipeWire with its PulseAudio service).
# When the test ends, however this script ends (a failure, a time-out's kill), every process that runs
# in the test's home is ended and the home is removed.
set -u
platform=$1 bus=$2
shift 2

home=$(mktemp -d "${TMPDIR:-/tmp}/zrtest.XXXXXX")

# The keeper waits for the end of this script (its pipe closes, also on SIGKILL), then ends what the
# test started (all of it inherits HOME, daemons included) and removes the home. It runs in a session
# of its own, so that a kill of this script's process group spares it.
# An X server removes its display lock and socket on its way out, which takes a while on a loaded
# machine: what is left gets TERM again each second and is waited for, and only KILL after a minute.
keep() {
  exec >/dev/null 2>&1
  cat >/dev/null
  local pids tick
  for ((tick = 0; ; ++tick)); do
    pids=$(grep -lsxzF "HOME=$home" /proc/[0-9]*/environ | cut -d/ -f3)
    [ -n "$pids" ] || break
    if ((tick == 600)); then
      kill -KILL $pids
      break
    fi
    ((tick % 10)) || kill -TERM $pids
    sleep 0.1
  done
  rm -rf "$home"
}
exec {gate}> >(trap '' INT TERM HUP; setsid bash -c "$(declare -f keep); home='$home'; keep")
keeper=$!

mkdir -p "$home/.local/share" "$home/.config" "$home/.cache" "$home/Documents" "$home/run"
chmod 700 "$home/run"
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config \
       XDG_CACHE_HOME=$home/.cache XDG_RUNTIME_DIR=$home/run XDG_DOCUMENTS_DIR=$home/Documents \
       TMPDIR=$home ZR_AUDIO=null QT_ASSUME_STDERR_HAS_CONSOLE=1
unset DBUS_SESSION_BUS_ADDRESS SESSION_MANAGER
# Without a bus the address leads nowhere: libdbus would otherwise start one through the X display.
[ "$bus" = nodbus ] && export DBUS_SESSION_BUS_ADDRESS=unix:path=$home/run/no-bus

case ${ZR_TEST_SOUND:-} in
server) server_kind=pulseaudio ;;
pipewire) server_kind=pipewire ;;
*) server_kind= ;;
esac
if [ -n "$server_kind" ]; then
  unset ZR_AUDIO
  export PULSE_SERVER=unix:$home/run/sound
  "$(dirname "$0")/soundserver.sh" "$server_kind" "$home/run" {gate}>&- &
  server=$!
  for ((tries = 0; ; ++tries)); do
    pactl info 2>/dev/null | grep -qx "Default Sink: out" && break
    if ! kill -0 $server 2>/dev/null || ((tries == 600)); then
      echo "run_test: the sound server did not start:" >&2
      cat "$home/run/$server_kind.log" >&2
      exit 1
    fi
    sleep 0.1
  done
fi

cmd=("$@")
[ "$bus" = dbus ] && cmd=(dbus-run-session -- "${cmd[@]}")
if [ "$platform" = xvfb ]; then
  export QT_QPA_PLATFORM=xcb
  # A random starting display keeps parallel runs from racing for the same number.
  cmd=(xvfb-run -a -n $((100 + RANDOM % 4000)) -s "-screen 0 1600x1200x24 -nolisten tcp" "${cmd[@]}")
else
  export QT_QPA_PLATFORM=offscreen
  unset DISPLAY XAUTHORITY WAYLAND_DISPLAY
fi

# The test runs as a child, so that this script outlives it and a TERM reaches it too.
"${cmd[@]}" {gate}>&- &
test=$!
trap 'kill -TERM $test 2>/dev/null' INT TERM HUP
status=0
# wait returns early when a trapped signal comes; the test's own status follows once it has ended.
while kill -0 $test 2>/dev/null; do
  wait $test
  status=$?
done
exec {gate}>&-
wait $keeper
exit $status
