#!/usr/bin/env bash
# Network clock: builds the libFuzzer target of the NTP reply decoder with clang and runs it
# briefly from its seed corpus. Skipped (not failed) when clang cannot build fuzzers here.
set -euo pipefail
root=$1
out=$root/build-fuzz/ntp-decode
mkdir -p "$out/corpus"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: NTP decode fuzzer skipped"
  exit 0
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long){return 0;}' \
    | clang++ -x c++ -fsanitize=fuzzer - -o "$out/probe" 2>/dev/null; then
  echo "clang++ cannot link libFuzzer: NTP decode fuzzer skipped"
  exit 0
fi

clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/Common" \
  "$root/Common/PNetTimePacket.cpp" "$root/tests/Common/fuzz/NtpDecodeFuzz.cpp" \
  -o "$out/ntp_decode_fuzzer"

cp "$root"/tests/Common/fuzz/ntp-corpus/* "$out/corpus/"
"$out/ntp_decode_fuzzer" -max_total_time="${TEV_FUZZ_SECONDS:-20}" -max_len=128 \
  -print_final_stats=1 "$out/corpus" 2>"$out/fuzz.log" || {
  tail -n 40 "$out/fuzz.log"
  echo "NTP decode fuzzer found a failure (log: $out/fuzz.log)"
  exit 1
}
grep -E "^stat::number_of_executed_units|^Done" "$out/fuzz.log" || true
