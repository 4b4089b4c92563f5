#!/usr/bin/env bash
# Builds the libFuzzer harnesses of fuzz/ with clang (into build-fuzz/) and
# runs each for a fixed time, starting from its checked-in seed corpus.
# Usage: scripts/run-fuzzers.sh [seconds per harness, default 20] [harness...]
# A finding stops its harness with an error and leaves the input in
# build-fuzz/findings/; reproduce it with build-fuzz/fuzz/<harness> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true

scripts/install-deps.sh

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZURIVEDUR2_FUZZ=ON -DZURIVEDUR2_BUILD_TESTS=OFF -DZURIVEDUR2_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build build-fuzz --target fuzzers

if [ $# -gt 0 ]; then
  harnesses=("$@")
else
  harnesses=(fuzz_convert fuzz_datetime fuzz_connection fuzz_profile fuzz_markup)
fi

root=$(pwd)
# Reports name functions where llvm-symbolizer is found.
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
symbolizer=$(command -v llvm-symbolizer || command -v /usr/lib/llvm-14/bin/llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then
  ASAN_OPTIONS="$ASAN_OPTIONS:external_symbolizer_path=$symbolizer"
fi
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANG=C.UTF-8

mkdir -p build-fuzz/findings
failed=()
for h in "${harnesses[@]}"; do
  # New inputs go to the build's own corpus, never into the checked-in seeds.
  corpus=build-fuzz/corpus/$h
  mkdir -p "$corpus"
  echo "== $h: ${seconds} s"
  if ! build-fuzz/fuzz/"$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
      -print_final_stats=1 -artifact_prefix=build-fuzz/findings/"$h"- \
      "$corpus" fuzz/corpus/"$h" 2>build-fuzz/"$h".log; then
    tail -n 60 build-fuzz/"$h".log
    failed+=("$h")
  else
    grep -E '^stat::(number_of_executed_units|new_units_added)|^Done' build-fuzz/"$h".log || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Findings: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
  exit 1
fi
