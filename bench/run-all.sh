#!/usr/bin/env bash
# Builds the benchmarks (RelWithDebInfo, no sanitizers) into build-bench/
# and runs every one briefly, each figure beside its reference measured in
# the same run. The machine and the commit come first, so that two outputs
# can be set side by side.
#
#   bench/run-all.sh [--long] [--runs=N] [--idle-seconds=N] [--keys=N]
#
# --long adds the time limit, the inactivity limit and the status bar's
# refreshes (about three and a half minutes more). The system-call counts
# need strace; without it that section is left out.
set -euo pipefail
cd "$(dirname "$0")/.."

long=0
runs=3
idle=10
keys=200
for arg in "$@"; do
  case "$arg" in
    --long) long=1 ;;
    --runs=*) runs="${arg#--runs=}" ;;
    --idle-seconds=*) idle="${arg#--idle-seconds=}" ;;
    --keys=*) keys="${arg#--keys=}" ;;
    *) echo "usage: $0 [--long] [--runs=N] [--idle-seconds=N] [--keys=N]" >&2; exit 2 ;;
  esac
done

build=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARQUEL_SANITIZE=OFF \
  -DMARQUEL_TESTS=ON -DMARQUEL_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc)" >/dev/null

# The commit, and the last one that changed what is measured (all but bench/
# and the README).
commit=$(git rev-parse --short HEAD 2>/dev/null || echo unknown)
measured=$(git log -1 --format=%h -- . ':!bench' ':!README.md' 2>/dev/null || echo unknown)
if ! git diff --quiet HEAD -- . ':!bench' ':!README.md' 2>/dev/null; then measured="$measured (with uncommitted changes)"; fi
echo "date:    $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "commit:  $commit (the code outside bench/ as of $measured)"
echo "nproc:   $(nproc)"
echo "kernel:  $(uname -srvm)"
echo "build:   RelWithDebInfo, no sanitizers"
echo

section() { echo "== $1"; }

section "streaming: door CPU per MB beside cat"
"$build/bench/stream_cost_bench" --runs="$runs"
echo
section "streaming: com_putc alone (no terminal layer, no sysop screen)"
"$build/bench/serial_stream_bench" "$runs"
echo

idle_args=(--idle-seconds="$idle" --keys="$keys")
if command -v strace >/dev/null 2>&1; then idle_args+=(--strace); fi
if [ "$long" = 1 ]; then idle_args+=(--long); fi
section "idle, latency and timing of the built door"
"$build/bench/idle_cost_bench" "${idle_args[@]}"
echo
section "the sysop terminal's key wait alone (machine in a child, no door)"
"$build/bench/console_idle_bench" "$idle" 200
