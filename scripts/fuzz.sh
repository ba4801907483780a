#!/usr/bin/env bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each target for SECONDS, in parallel:
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# SECONDS defaults to 60; no TARGET runs them all. Each target starts from its
# seed corpus in fuzz/corpus/<target>/ and keeps what it finds under
# $FUZZ_OUT/<target>/ (default fuzz-out/): the grown corpus, a log, and a
# crash-*, timeout-* or oom-* file with the input for anything it finds.
# Exits 1 when any target found something.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
[ $# -gt 0 ] && shift
case $seconds in
  ''|*[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac

./scripts/install-deps.sh
jobs=$(nproc)
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DMARQUEL_TESTS=OFF -DMARQUEL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzzers

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for dir in fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi
for t in "${targets[@]}"; do
  if [ ! -x "build-fuzz/fuzz/fuzz_$t" ]; then echo "no fuzzing target named $t" >&2; exit 2; fi
done

out=${FUZZ_OUT:-$root/fuzz-out}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# Each fuzzer works in a scratch directory of its own, so every path given
# to it is absolute. They lie under one directory (in memory when the machine
# has it) that goes at the end, with what a crashed or stopped fuzzer left.
tmp_root=${TMPDIR:-/tmp}
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then tmp_root=/dev/shm; fi
TMPDIR=$(mktemp -d "$tmp_root/mqfuzz-run.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
run_target() {
  local t=$1 dir=$out/$1
  mkdir -p "$dir/corpus"
  local rc=0
  "$root/build-fuzz/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$dir/" "$dir/corpus" "$root/fuzz/corpus/$t" >"$dir/log" 2>&1 || rc=$?
  echo "$rc" >"$dir/rc"
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  run_target "$t" &
done
wait

failed=0
printf '%-14s %12s %8s  %s\n' target executions exec/s result
for t in "${targets[@]}"; do
  dir=$out/$t
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$dir/log" | tail -1)
  if [ "$(cat "$dir/rc")" = 0 ]; then
    result=ok
  else
    failed=1
    found=$(ls "$dir" | grep -E '^(crash|timeout|oom|leak|slow-unit)-' | head -1 || true)
    result="FOUND: $(grep -m1 -E 'ERROR|runtime error|broken invariant' "$dir/log" || echo "exit $(cat "$dir/rc")") ${found:+$dir/$found}"
  fi
  printf '%-14s %12s %8s  %s\n' "$t" "${runs:-?}" "${rate:-?}" "$result"
done
exit "$failed"
