#!/usr/bin/env bash
# Builds the release benchmarks and runs them (all, or those named as arguments) to the end,
# without a display. A benchmark that fails is named and the next one runs; the script then
# exits non-zero. JOBS sets the build's parallel jobs (default: all processors).
set -uo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh || exit 1
BUILD_DIR="${BUILD_DIR:-build/bench}"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCLAVORA_TESTS=OFF -DCLAVORA_BENCH=ON || exit 1
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" || exit 1
benches=("$@")
if [ ${#benches[@]} -eq 0 ]; then
  for b in "$BUILD_DIR"/bench/*_bench; do [ -x "$b" ] && benches+=("$(basename "$b")"); done
fi
failed=()
for b in "${benches[@]}"; do
  echo "== $b"
  if [ ! -x "$BUILD_DIR/bench/$b" ]; then
    echo "== $b: no such benchmark" >&2
    failed+=("$b")
    continue
  fi
  "$BUILD_DIR/bench/$b"
  rc=$?
  if [ $rc -ne 0 ]; then
    echo "== $b FAILED (exit status $rc)" >&2
    failed+=("$b")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed benchmarks: ${failed[*]}" >&2
  exit 1
fi
echo "all ${#benches[@]} benchmarks ran to their end"
