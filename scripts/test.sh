#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks, builds, and runs every test:
# once in a normal build and once under AddressSanitizer and
# UndefinedBehaviorSanitizer, then every fuzzer for a few seconds (its seed
# corpus first). SKIP_SANITIZE=1 leaves out both sanitizer steps,
# SKIP_FUZZ=1 only the fuzzers.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs=$(nproc)
# The benchmarks are built (not run) so that they keep up with the code.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMARQUEL_TESTS=ON -DMARQUEL_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 300

if [ "${SKIP_SANITIZE:-0}" != 1 ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMARQUEL_SANITIZE=ON >/dev/null
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=0 ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 300
fi

if [ "${SKIP_SANITIZE:-0}" != 1 ] && [ "${SKIP_FUZZ:-0}" != 1 ]; then
  fuzz_out=$(mktemp -d)
  trap 'rm -rf "$fuzz_out"' EXIT
  FUZZ_OUT=$fuzz_out ./scripts/fuzz.sh "${FUZZ_SECONDS:-5}"
fi
