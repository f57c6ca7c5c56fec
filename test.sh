#!/usr/bin/env bash
# Sets up and builds (setup.sh), then runs the fuzzing steps and every test through ctest, in the
# plain and the sanitizer build. Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

./setup.sh

if [ "$(id -u)" -eq 0 ]; then
  # Chromium refuses to run as root inside its sandbox.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
export QTWEBENGINE_CHROMIUM_FLAGS="--disable-gpu ${QTWEBENGINE_CHROMIUM_FLAGS:-}"
jobs=$(nproc)
status=0

run_ctest() {
  # $1 build tree, rest: ctest arguments
  local tree=$1
  shift
  # Every test program starts its own X server (tools/test-display.sh).
  (cd "$tree" && ctest --output-on-failure --timeout 600 -j "$jobs" "$@") || status=1
}

# Extra steps (fuzzers and the like): tools/test-steps/*.sh, each given the tree root.
if [ -d "$root/tools/test-steps" ]; then
  for step in "$root"/tools/test-steps/*.sh; do
    [ -e "$step" ] || continue
    echo "== $(basename "$step")"
    bash "$step" "$root" || status=1
  done
fi

echo "== tests"
run_ctest build
echo "== tests under sanitizers (Chromium tests left out)"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  run_ctest build-asan -LE chromium

if [ $status -ne 0 ]; then
  # The failed assertions again, last: a long log is often seen only by its end.
  echo "== failures"
  for tree in build build-asan; do
    log="$tree/Testing/Temporary/LastTest.log"
    [ -f "$log" ] || continue
    grep -a -E -A4 ': Failure$|^\[  FAILED  \] [^0-9]|(ERROR|runtime error): .*Sanitizer|Sanitizer:' "$log" \
      | head -n 200 | sed "s|^|$tree: |" || true
  done
fi

exit $status
