#!/usr/bin/env bash
# Builds what the player needs and starts it with the files given. The install step and the build's progress
# are shown as they happen; a failed build ends with the lines that say why.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
echo "run: building the player in $build" >&2
if ! ZR_BUILD_TARGETS=ZRPlayer bash "$top/scripts/build.sh" >&2; then
  echo "run: the build failed (see the lines above)" >&2
  exit 1
fi
exec "$build/bin/ZRPlayer" "$@"
