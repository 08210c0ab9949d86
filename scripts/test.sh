#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
bash "$top/scripts/build.sh"
cd "$build"
# Tests spend much of their time waiting for a picture, a window or a server: two at a time per core keep
# the cores busy.
jobs=$((2 * $(nproc)))
ctest -j"$jobs" --output-on-failure --timeout 600

# The tests labelled asan once more, built with AddressSanitizer and UBSan, in parallel as above; their summary
# ends the output.
asan=${ZR_ASAN_BUILD_DIR:-$top/build-asan}
ZR_BUILD_DIR=$asan ZR_BUILD_TARGETS=asan_tests bash "$top/scripts/build.sh" -DZR_SANITIZE=ON
cd "$asan"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest -L asan -j"$jobs" --output-on-failure --timeout 900
