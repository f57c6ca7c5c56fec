# Shared by the fuzzing steps in tools/test-steps: build one libFuzzer target with clang and
# run it briefly. Sourced, not run.

# tev_fuzz <out-folder> <what> <max-len> <seed-folder or ""> <clang++ arguments...>
# Skips (returns 0) when clang cannot build fuzzers here; returns 1 when the fuzzer fails.
tev_fuzz() {
  local out=$1 what=$2 maxlen=$3 seeds=$4
  shift 4
  mkdir -p "$out/corpus"
  if ! command -v clang++ >/dev/null 2>&1; then
    echo "clang++ not found: $what fuzzer skipped"
    return 0
  fi
  if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long){return 0;}' \
      | clang++ -x c++ -fsanitize=fuzzer - -o "$out/probe" 2>/dev/null; then
    echo "clang++ cannot link libFuzzer: $what fuzzer skipped"
    return 0
  fi
  clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    "$@" -o "$out/fuzzer"
  if [ -n "$seeds" ]; then
    cp "$seeds"/* "$out/corpus/"
  fi
  if ! "$out/fuzzer" -max_total_time="${TEV_FUZZ_SECONDS:-20}" -max_len="$maxlen" \
      -print_final_stats=1 "$out/corpus" 2>"$out/fuzz.log"; then
    tail -n 40 "$out/fuzz.log"
    echo "$what fuzzer found a failure (log: $out/fuzz.log)"
    return 1
  fi
  grep -E "^stat::number_of_executed_units|^Done" "$out/fuzz.log" || true
}
