#!/usr/bin/env bash
# Starts TevBrowser from the build tree; builds it first (./setup.sh plain) when it is missing.
# Arguments are handed to the program.
set -euo pipefail
cd "$(dirname "$0")"

program=build/bin/TevBrowser
if [ ! -x "$program" ] || [ ! -x build/bin/TevChromeProcess ]; then
  ./setup.sh plain
fi
if [ "$(id -u)" -eq 0 ]; then
  # Chromium refuses to run as root inside its sandbox.
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
exec "$program" "$@"
