#!/usr/bin/env bash
# Runs one test program on an X server of its own (Xvfb, 1280x1024x24), so that the windows of
# test programs running side by side never cover each other: several tests read the screen.
# TEV_TEST_SHARED_DISPLAY=1 keeps the caller's display instead.
set -u
if [ "${TEV_TEST_SHARED_DISPLAY:-0}" = 1 ] || ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi
number=$(mktemp)
# -displayfd: the server picks a free display itself and writes its number once it accepts
# clients, so parallel starts never race for a display number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
server=$!
for _ in $(seq 1 200); do
  grep -q '[0-9]' "$number" 2>/dev/null && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
display=$(tr -dc '0-9' <"$number")
rm -f "$number"
if [ -z "$display" ]; then
  echo "test-display: Xvfb did not start" >&2
  kill "$server" 2>/dev/null
  exit 1
fi
DISPLAY=":$display" "$@"
status=$?
kill "$server" 2>/dev/null
wait "$server" 2>/dev/null
exit $status
