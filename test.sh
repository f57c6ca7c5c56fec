#!/usr/bin/env bash
# Installs what the build needs (Debian 12), builds the tree twice (plain, and with
# AddressSanitizer + UndefinedBehaviorSanitizer) and runs every test through ctest.
# Exits non-zero when anything fails.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

packages=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  qtbase5-dev qtdeclarative5-dev qtwebengine5-dev
  qml-module-qtwebengine qml-module-qtquick2 qml-module-qtquick-window2
  libcurl4-openssl-dev liblz4-dev libmbedtls-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev libspdlog-dev
  xvfb xauth
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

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
  (cd "$tree" && xvfb-run -a -s "-screen 0 1280x1024x24" \
     ctest --output-on-failure --timeout 600 -j "$jobs" "$@") || status=1
}

echo "== build (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

echo "== build-asan (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTEV_SANITIZE=ON \
  -DTEV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"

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

exit $status
