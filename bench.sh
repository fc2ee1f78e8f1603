#!/usr/bin/env bash
# Builds the release benchmarks and runs them (all, or those named as arguments).
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
BUILD_DIR="${BUILD_DIR:-build/bench}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLAVORA_TESTS=OFF -DCLAVORA_BENCH=ON
cmake --build "$BUILD_DIR" -j"$(nproc)"
benches=("$@")
if [ ${#benches[@]} -eq 0 ]; then
  for b in "$BUILD_DIR"/bench/*_bench; do [ -x "$b" ] && benches+=("$(basename "$b")"); done
fi
for b in "${benches[@]}"; do
  echo "== $b"
  "$BUILD_DIR/bench/$b"
done
