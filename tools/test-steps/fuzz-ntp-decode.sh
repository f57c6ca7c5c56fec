#!/usr/bin/env bash
# Network clock: fuzzes the NTP reply decoder from its seed corpus.
set -euo pipefail
root=$1
source "$root/tools/fuzz-lib.sh"
tev_fuzz "$root/build-fuzz/ntp-decode" "NTP decode" 128 "$root/tests/Common/fuzz/ntp-corpus" \
  -I"$root/Common" \
  "$root/Common/PNetTimePacket.cpp" "$root/tests/Common/fuzz/NtpDecodeFuzz.cpp"
