#!/usr/bin/env bash
# What one test process costs before and after its test: each test program
# of a build folder runs a filter that matches no test RUNS times (start-up,
# the test main's set-up, exit, and under AddressSanitizer its leak check),
# and the mean user and system CPU time of one run is printed per program.
# Run inside the test services (scripts/test-env.sh), as CTest runs them;
# for the sanitizer build pass the Makefile's ASAN_OPTIONS, LSAN_OPTIONS and
# UBSAN_OPTIONS.
#   scripts/test-start-cost.sh BUILD_DIR [RUNS]
set -euo pipefail

build=${1:?usage: $0 BUILD_DIR [RUNS]}
runs=${2:-20}

sample=$(mktemp)
trap 'rm -f "$sample"' EXIT

printf '%-28s %9s %9s %9s\n' program 'user ms' 'sys ms' 'total ms'
for program in "$build"/tests/tv_tests_*; do
  [[ -x $program && -f $program ]] || continue
  # GNU time reports the program alone (not this shell), in seconds with
  # two decimals: the runs are summed before dividing.
  total_user=0
  total_sys=0
  for ((i = 0; i < runs; i++)); do
    /usr/bin/time -o "$sample" -f '%U %S' "$program" --gtest_filter=NoSuchTest.NoSuchCase >/dev/null 2>&1 || true
    read -r user sys < <(tail -1 "$sample")
    total_user=$(echo "$total_user + $user" | bc)
    total_sys=$(echo "$total_sys + $sys" | bc)
  done
  printf '%-28s %9.0f %9.0f %9.0f\n' "$(basename "$program")" \
    "$(echo "$total_user * 1000 / $runs" | bc -l)" "$(echo "$total_sys * 1000 / $runs" | bc -l)" \
    "$(echo "($total_user + $total_sys) * 1000 / $runs" | bc -l)"
done
