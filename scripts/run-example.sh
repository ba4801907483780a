#!/usr/bin/env bash
# Builds the door and starts a local call on the example board, in a scratch
# copy of examples/ so the example itself stays clean.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target marquel2
rm -rf scratch/example
mkdir -p scratch
cp -r examples scratch/example
cd scratch/example
exec ../../build/marquel2 MARQUEL1.CFG LOCAL
