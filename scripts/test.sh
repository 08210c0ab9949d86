#!/usr/bin/env bash
# Builds everything and runs every test: the plain tests, then those labelled asan in a sanitizer build. A half
# that fails does not keep the other from running; the run fails at the end, and its last line says which half.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ZR_BUILD_DIR:-$top/build}
asan=${ZR_ASAN_BUILD_DIR:-$top/build-asan}
# Tests spend much of their time waiting for a picture, a window or a server: two at a time per core keep
# the cores busy.
jobs=$((2 * $(nproc)))
failed=()

if bash "$top/scripts/build.sh"; then
  (cd "$build" && ctest -j"$jobs" --output-on-failure --timeout 600) || failed+=("the plain tests failed")
else
  failed+=("the plain build failed, so its tests did not run")
fi

# The tests labelled asan once more, built with AddressSanitizer and UBSan, in parallel as above.
if ZR_BUILD_DIR=$asan ZR_BUILD_TARGETS=asan_tests bash "$top/scripts/build.sh" -DZR_SANITIZE=ON; then
  (cd "$asan" && UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ctest -L asan -j"$jobs" --output-on-failure \
    --timeout 900) || failed+=("the ASan tests failed")
else
  failed+=("the ASan build failed, so its tests did not run")
fi

if [ ${#failed[@]} -gt 0 ]; then
  printf -v summary '%s; ' "${failed[@]}"
  echo "test: FAILED: ${summary%; }"
  exit 1
fi
echo "test: passed: the plain tests and the ASan tests"
