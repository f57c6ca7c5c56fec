#!/usr/bin/env bash
# CMake's default generator (Unix Makefiles): builds the artwork and translation targets, whose
# rules must create their own output folders (Ninja does that itself, Make does not).
set -euo pipefail
root=$1
tree="$root/build-make"
rm -rf "$tree"
mkdir -p "$tree"
if ! { cmake -S "$root" -B "$tree" -G "Unix Makefiles" -DTEV_BUILD_TESTS=OFF \
         -DTEV_BUILD_BENCHMARKS=OFF &&
       cmake --build "$tree" --target TevBrowserArtwork -j "$(nproc)"; } >"$tree/step.log" 2>&1; then
  grep -v XDG_RUNTIME_DIR "$tree/step.log" | tail -n 20
  echo "default generator: the artwork and translation targets failed (log: $tree/step.log)"
  exit 1
fi
echo "default generator: artwork and translations built"
