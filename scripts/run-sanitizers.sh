#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug, into build-asan/) and runs them with leak detection on. Any finding
# in our code fails the run; scripts/lsan.supp names the known leaks of the
# libraries beneath us. Extra arguments name test targets: only those are
# built and run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZURIVEDUR2_SANITIZE=ON -DZURIVEDUR2_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
select=()
if [ $# -gt 0 ]; then
  cmake --build build-asan --target "$@"
  select=(-R "^($(IFS='|'; echo "$*"))\$")
else
  cmake --build build-asan
fi

root=$(pwd)
# Stacks are taken by frame pointers (fast); the tests that meet the known
# leaks beneath Qt unwind the slow way on their own (tests/CMakeLists.txt).
# Reports name functions where llvm-symbolizer is found.
options="detect_leaks=1:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
symbolizer=$(command -v llvm-symbolizer || command -v /usr/lib/llvm-14/bin/llvm-symbolizer || true)
if [ -n "$symbolizer" ]; then
  options="$options:external_symbolizer_path=$symbolizer"
fi
export ASAN_OPTIONS="$options"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir build-asan --output-on-failure -j2 "${select[@]}"
