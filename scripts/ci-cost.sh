#!/usr/bin/env bash
# What CI's `make test` costs on a machine with N cores and an empty ccache:
# clones the committed tree (HEAD, or REV) into a temporary folder, runs the
# four steps of `make test` one after the other on N cores with JOBS=N and
# ccache off, and prints for each its wall-clock and CPU time, then the ten
# slowest translation units of each build and the ten slowest tests of each
# pass. Uncommitted changes are not measured.
#
# Usage: scripts/ci-cost.sh N [REV]
#   CI_COST_CPUS   CPU list for taskset (default: the first N this shell may use)
#   CI_COST_KEEP=1 keep the clone and its build folders (several GB)
#   CI_COST_PASSES "plain sanitizer" (default), or one of them: two runs on
#                  different CPUs each measure one pass in half the time; a
#                  sanitizer pass alone also makes the test media itself
# Logs stay in the printed folder. Exits non-zero when a step failed.
set -uo pipefail

# Braces: bash reads the whole script before it starts, so editing the file
# while a run goes on (for an hour) cannot change what that run does.
{

usage() { echo "usage: $0 N [REV]" >&2; exit 2; }
(($# >= 1 && $# <= 2)) || usage
cores=$1
[[ $cores =~ ^[1-9][0-9]*$ ]] || usage
here=$(cd "$(dirname "$0")/.." && pwd)
rev=$(git -C "$here" rev-parse --verify "${2:-HEAD}^{commit}") || usage

# The first N CPUs of this shell's affinity list, unless told.
cpu_list() {
  local allowed
  allowed=$(taskset -cp $$ | sed 's/.*: //')
  python3 -c '
import sys
cpus = []
for part in sys.argv[1].split(","):
    lo, _, hi = part.partition("-")
    cpus += range(int(lo), int(hi or lo) + 1)
n = int(sys.argv[2])
if len(cpus) < n:
    sys.exit(f"only {len(cpus)} CPUs available")
print(",".join(map(str, cpus[:n])))' "$allowed" "$cores"
}
cpus=${CI_COST_CPUS:-$(cpu_list)} || exit 2

work=$(mktemp -d "${TMPDIR:-/tmp}/tv-ci-cost.XXXXXX")
tree=$work/tree
cleanup() {
  if [[ "${CI_COST_KEEP:-0}" != 1 ]]; then rm -rf "$tree"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

git clone --quiet --no-hardlinks "$here" "$tree" && git -C "$tree" checkout --quiet --detach "$rev" || exit 1
echo "ci-cost: $(git -C "$tree" log -1 --format='%h %s') on CPUs $cpus (JOBS=$cores, ccache off)"
echo "ci-cost: logs in $work"

export CCACHE_DISABLE=1
failed=0
declare -A wall cpu status

# step NAME MAKE_TARGET: runs the target, records its times and status.
step() {
  local name=$1 target=$2 times=$work/$1.time
  /usr/bin/time -f '%e %U %S' -o "$times" \
    taskset -c "$cpus" make -C "$tree" "$target" JOBS="$cores" >"$work/$name.log" 2>&1
  status[$name]=$?
  # /usr/bin/time writes a line of its own first when the command failed.
  read -r w u s < <(tail -1 "$times")
  wall[$name]=$w
  cpu[$name]=$(python3 -c "print(round($u + $s, 1))")
  if ((status[$name] != 0)); then
    failed=1
    echo "ci-cost: $name failed (exit ${status[$name]}), see $work/$name.log" >&2
  fi
}

passes=${CI_COST_PASSES:-plain sanitizer}
if [[ " $passes " == *" plain "* ]]; then
  step plain-build build
  ((status[plain-build] == 0)) && step plain-tests test-plain
fi
if [[ " $passes " != *" sanitizer "* ]]; then
  :
elif make -C "$tree" -n build-sanitize >/dev/null 2>&1; then
  step sanitizer-build build-sanitize
else
  # An older tree builds and runs the sanitizer tests in one target: time
  # the build with a ctest that does nothing, then the whole target again,
  # which finds the build up to date.
  mkdir -p "$work/no-ctest"
  printf '#!/bin/sh\nexit 0\n' >"$work/no-ctest/ctest"
  chmod +x "$work/no-ctest/ctest"
  PATH=$work/no-ctest:$PATH step sanitizer-build test-sanitize
fi
if [[ -n "${status[sanitizer-build]:-}" ]] && ((status[sanitizer-build] == 0)); then
  step sanitizer-tests test-sanitize
fi

minutes() { python3 -c "s=float('$1'); print(f'{int(s // 60)} min {s % 60:4.1f} s')"; }

echo
printf '%-18s %14s %12s  %s\n' step wall "CPU (u+s)" result
total=0
for name in plain-build plain-tests sanitizer-build sanitizer-tests; do
  [[ -n "${wall[$name]:-}" ]] || { printf '%-18s %14s\n' "$name" "not run"; continue; }
  result=ok
  ((status[$name] != 0)) && result="FAILED (${status[$name]})"
  printf '%-18s %14s %10s s  %s\n' "$name" "$(minutes "${wall[$name]}")" "${cpu[$name]}" "$result"
  total=$(python3 -c "print($total + ${wall[$name]})")
done
printf '%-18s %14s\n' total "$(minutes "$total")"

# Ten slowest edges that compile something, from ninja's log (format 5:
# start, end, mtime, output, hash; a later line for an output replaces an
# earlier one).
slowest_units() {
  local log=$1/.ninja_log
  [[ -f $log ]] || return 0
  echo
  echo "Ten slowest translation units in ${1#"$tree"/} (wall seconds; $cores at a time):"
  awk -F'\t' 'NR > 1 && ($4 ~ /\.o$/ || $4 ~ /\.gch$/) { t[$4] = $2 - $1 }
    END { for (o in t) printf "%8.1f  %s\n", t[o] / 1000, o }' "$log" | sort -rn | head -10
}

# Ten slowest tests from CTest's log of the last run.
slowest_tests() {
  local log=$1/Testing/Temporary/LastTest.log
  [[ -f $log ]] || return 0
  echo
  echo "Ten slowest tests in ${1#"$tree"/} (wall seconds; $cores at a time):"
  awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
    /^Test time = / { printf "%8.1f  %s\n", $4, name }' "$log" | sort -rn | head -10
}

for dir in build build-asan; do
  slowest_units "$tree/$dir"
  slowest_tests "$tree/$dir"
done
exit $failed
}
