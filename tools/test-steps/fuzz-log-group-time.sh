#!/usr/bin/env bash
# Log producer: builds the libFuzzer target of the log-time rewriter of serialised log groups
# with clang and runs it briefly. Skipped (not failed) when clang cannot build fuzzers here.
set -euo pipefail
root=$1
out=$root/build-fuzz/log-group-time
mkdir -p "$out/corpus"

if ! command -v clang++ >/dev/null 2>&1; then
  echo "clang++ not found: log group time fuzzer skipped"
  exit 0
fi
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long){return 0;}' \
    | clang++ -x c++ -fsanitize=fuzzer - -o "$out/probe" 2>/dev/null; then
  echo "clang++ cannot link libFuzzer: log group time fuzzer skipped"
  exit 0
fi

clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root/VarloLog" \
  "$root/VarloLog/log_builder.cpp" "$root/VarloLog/sds.cpp" "$root/VarloLog/log_define.cpp" \
  "$root/tests/VarloLog/fuzz/LogGroupTimeFuzz.cpp" \
  $(pkg-config --libs liblz4) -o "$out/log_group_time_fuzzer"

"$out/log_group_time_fuzzer" -max_total_time="${TEV_FUZZ_SECONDS:-20}" -max_len=4096 \
  -print_final_stats=1 "$out/corpus" 2>"$out/fuzz.log" || {
  tail -n 40 "$out/fuzz.log"
  echo "log group time fuzzer found a failure (log: $out/fuzz.log)"
  exit 1
}
grep -E "^stat::number_of_executed_units|^Done" "$out/fuzz.log" || true
