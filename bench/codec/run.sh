#!/usr/bin/env bash
# Codec library benchmarks; the arguments (--quick, --update) go to the like-for-like comparison.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
bash "$here/compare_run.sh" "$@"
bash "$here/step_run.sh"
bash "$here/seek_run.sh"
bash "$here/load_run.sh"
bash "$here/subtitle_run.sh"
bash "$here/soundstart_run.sh"
bash "$here/lipsync_run.sh"
bash "$here/cycle_run.sh"
bash "$here/hungserver_run.sh"
bash "$here/oggopen_run.sh"
bash "$here/keptlinks_run.sh"
bash "$here/slowstart_run.sh"
