#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug, into build-asan/) and runs them with leak detection on. Any finding
# in our code fails the run; scripts/lsan.supp names the known leaks of the
# libraries beneath us. Extra arguments name test targets: only those are
# built and run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DZURIVEDUR2_SANITIZE=ON -DZURIVEDUR2_BUILD_BENCH=OFF >/dev/null
select=()
if [ $# -gt 0 ]; then
  cmake --build build-asan --target "$@"
  select=(-R "^($(IFS='|'; echo "$*"))\$")
else
  cmake --build build-asan
fi

root=$(pwd)
# Slow unwinding: Qt's libraries have no frame pointers, and the suppressions
# must see the Qt frames above an allocation.
export ASAN_OPTIONS="detect_leaks=1:fast_unwind_on_malloc=0:malloc_context_size=10:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir build-asan --output-on-failure -j2 "${select[@]}"
