#!/usr/bin/env bash
# Runs the libFuzzer targets of a -DTV_FUZZ=ON build for a given time each
# and prints, per target, the executions, the coverage (cov: and ft: of
# libFuzzer's final statistics) and every crash, leak, timeout or
# out-of-memory file it left. Each target fuzzes a copy of its seed corpus in
# a scratch folder, so the committed seeds never change; its home, XDG and
# temporary folders are in the scratch folder too.
#
# Usage: run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]   (no targets: all)
# Environment: FUZZ_JOBS targets at once (default 1), FUZZ_OUT scratch root
# (default BUILD_DIR/fuzz-runs), FUZZ_FLAGS extra libFuzzer flags.
# Exit status: 1 when any target left a finding.
set -uo pipefail

build=${1:?usage: run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]}
seconds=${2:?usage: run-fuzzers.sh BUILD_DIR SECONDS [TARGET...]}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
manifest=$build/fuzz-targets.txt
jobs=${FUZZ_JOBS:-1}
out=${FUZZ_OUT:-$build/fuzz-runs}
# A single input may take this long (seconds) before it counts as a hang;
# a target's own flags (tv_add_fuzzer OPTIONS) come later and win.
unit_timeout=25
# Memory of the whole process, in MB, before an input counts as exhausting it.
# The rss that libFuzzer prints includes ASan's quarantine of freed memory
# (256 MB unless ASAN_OPTIONS says otherwise), which fills over the first
# minutes of a run: a target's rss climbing by about that much and then
# levelling off is the quarantine, not a leak (LSan reports those).
rss_limit_mb=2560

[[ -r "$manifest" ]] || { echo "run-fuzzers: $manifest missing (configure with -DTV_FUZZ=ON)" >&2; exit 2; }

declare -A wanted=()
for name in "$@"; do wanted[$name]=1; done

names=()
declare -A program=() corpora=() options=()
while IFS=$'\t' read -r name path corpus flags; do
  [[ -n "$name" ]] || continue
  if ((${#wanted[@]} > 0)) && [[ -z "${wanted[$name]:-}" ]]; then continue; fi
  names+=("$name")
  program[$name]=$path
  corpora[$name]=$corpus
  options[$name]=$flags
done <"$manifest"
((${#names[@]} > 0)) || { echo "run-fuzzers: no such targets: $*" >&2; exit 2; }

run_one() {
  local name=$1 scratch=$out/$1
  rm -rf "$scratch"
  mkdir -p "$scratch/corpus" "$scratch/artifacts" "$scratch/home" "$scratch/tmp"
  local dir
  IFS=: read -ra dirs <<<"${corpora[$name]}"
  for dir in "${dirs[@]}"; do
    [[ -d "$dir" ]] && cp -r "$dir"/. "$scratch/corpus/"
  done
  rm -f "$scratch/corpus/.stamp"
  # The thread-local interception is off for the reason the Makefile's
  # test-sanitize gives.
  # shellcheck disable=SC2086  # the flags are words
  env HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_CACHE_HOME="$scratch/home/.cache" \
    XDG_DATA_HOME="$scratch/home/.local/share" XDG_STATE_HOME="$scratch/home/.local/state" \
    XDG_RUNTIME_DIR="$scratch/tmp" TMPDIR="$scratch/tmp" QT_QPA_PLATFORM=offscreen \
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:intercept_tls_get_addr=0 \
    LSAN_OPTIONS="suppressions=$here/../scripts/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "${program[$name]}" -timeout="$unit_timeout" -rss_limit_mb="$rss_limit_mb" ${options[$name]} ${FUZZ_FLAGS:-} \
    -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$scratch/artifacts/" \
    "$scratch/corpus" >"$scratch/log" 2>&1
  echo $? >"$scratch/status"
}

mkdir -p "$out"
echo "run-fuzzers: ${#names[@]} targets, ${seconds} s each, $jobs at a time, scratch in $out"
running=0
for name in "${names[@]}"; do
  if ((running >= jobs)); then
    wait -n
    ((running--))
  fi
  run_one "$name" &
  ((running++))
done
wait

found=0
printf '%-26s %12s %8s %8s %8s  %s\n' target executions cov ft corpus findings
for name in "${names[@]}"; do
  scratch=$out/$name
  log=$scratch/log
  execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  last=$(grep -E '^#[0-9]+.*cov: [0-9]+' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' <<<"$last" | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' <<<"$last" | awk '{print $2}')
  corp=$(grep -o 'corp: [0-9]*' <<<"$last" | awk '{print $2}')
  artifacts=$(find "$scratch/artifacts" -type f | sort | tr '\n' ' ')
  status=$(cat "$scratch/status" 2>/dev/null || echo '?')
  if [[ -n "$artifacts" || "$status" != 0 ]]; then
    found=1
    [[ -n "$artifacts" ]] || artifacts="exit status $status, see $log"
  fi
  printf '%-26s %12s %8s %8s %8s  %s\n' "$name" "${execs:--}" "${cov:--}" "${ft:--}" "${corp:--}" "${artifacts:-none}"
done
exit $found
