#!/usr/bin/env bash
# Installs what the build needs on Debian 12 (apt-get, through sudo when not root) and builds the
# tree into build/ (RelWithDebInfo) and build-asan/ (AddressSanitizer + UndefinedBehaviorSanitizer).
# With the argument "plain" only build/ is built.
set -euo pipefail
cd "$(dirname "$0")"

packages=(
  build-essential cmake ninja-build pkg-config git clang libclang-rt-14-dev
  qtbase5-dev qtdeclarative5-dev qtwebengine5-dev
  qml-module-qtwebengine qml-module-qtquick2 qml-module-qtquick-window2
  # QtWebEngine's own dialogs for a page's alert, confirm, prompt and leave question
  qml-module-qtquick-dialogs qml-module-qtquick-privatewidgets
  qml-module-qtquick-controls qml-module-qtquick-layouts
  libqt5svg5-dev qttools5-dev-tools fonts-wqy-microhei dbus-daemon dbus-bin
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
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "Missing Debian packages: ${missing[*]}" >&2
      echo "Install them as root, then run $0 again:" >&2
      echo "  apt-get install --no-install-recommends ${missing[*]}" >&2
      exit 1
    fi
    sudo="sudo"
  fi
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc)

echo "== build (RelWithDebInfo)"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"

if [ "${1:-}" = plain ]; then
  exit 0
fi

echo "== build-asan (AddressSanitizer + UndefinedBehaviorSanitizer)"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTEV_SANITIZE=ON \
  -DTEV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-asan -j "$jobs"
