#!/usr/bin/env bash
# Log producer: fuzzes the log-time rewriter of serialised log groups.
set -euo pipefail
root=$1
source "$root/tools/fuzz-lib.sh"
tev_fuzz "$root/build-fuzz/log-group-time" "log group time" 4096 "" \
  -I"$root/VarloLog" \
  "$root/VarloLog/log_builder.cpp" "$root/VarloLog/sds.cpp" "$root/VarloLog/log_define.cpp" \
  "$root/tests/VarloLog/fuzz/LogGroupTimeFuzz.cpp" \
  $(pkg-config --libs liblz4)
