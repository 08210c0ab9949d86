#!/usr/bin/env bash
# soundserver.sh, stopped by TERM, leaves nothing of its server behind: every process it started, and those they
# started (a session bus), has ended by the time the script has.
set -u
here=$(cd "$(dirname "$0")" && pwd)
status=0
for kind in pulseaudio pipewire; do
  folder=$(mktemp -d)
  bash "$here/soundserver.sh" "$kind" "$folder" &
  script=$!
  for ((tries = 0; ; ++tries)); do
    PULSE_SERVER=unix:$folder/sound pactl info 2>/dev/null | grep -qx "Default Sink: out" && break
    if ! kill -0 $script 2>/dev/null || ((tries == 600)); then
      echo "$kind: the server did not start" >&2
      cat "$folder/$kind.log" >&2
      exit 1
    fi
    sleep 0.1
  done
  kill -TERM $script
  wait $script
  # What the server's processes run with: its runtime folder.
  left=$(grep -lsxzF "XDG_RUNTIME_DIR=$folder/run" /proc/[0-9]*/environ | cut -d/ -f3)
  if [ -n "$left" ]; then
    echo "$kind: left running after the stop:" >&2
    ps -o pid,args -p $left >&2
    kill -KILL $left
    status=1
  fi
  rm -rf "$folder"
done
exit $status
