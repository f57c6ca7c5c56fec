#!/usr/bin/env bash
# Companion channel: fuzzes the frame reader (reads cut anywhere, over-long frames).
set -euo pipefail
root=$1
source "$root/tools/fuzz-lib.sh"
tev_fuzz "$root/build-fuzz/pipe-frames" "pipe frames" 4096 "" \
  -fPIC -I"$root/TevBrowser/alt" $(pkg-config --cflags Qt5Core) \
  "$root/TevBrowser/alt/PPipeFrameReader.cpp" "$root/tests/TevBrowser/alt/fuzz/PipeFramesFuzz.cpp" \
  $(pkg-config --libs Qt5Core)
