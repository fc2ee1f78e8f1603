#!/usr/bin/env bash
# Builds every fuzz target with the clang that ./fuzz.sh uses, so that code only g++ takes fails
# here (./test.sh runs this) and not first in ./fuzz.sh. Without the fuzz build's optimiser and
# sanitizers, and with a precompiled header per layer, it costs a third of ./fuzz.sh all 0;
# NDEBUG is set as there, so that both sides of an assert are compiled by one of the builds.
#   check-fuzz-build.sh        BUILD_DIR (default build/fuzz-check), JOBS (default: the cores)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh clang libclang-rt-14-dev
BUILD_DIR="${BUILD_DIR:-build/fuzz-check}"
# The compiler cache takes sources built with a precompiled header only with these.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE= -DCMAKE_CXX_COMPILER=clang++ \
  -DCLAVORA_FUZZ=ON -DCLAVORA_TESTS=OFF -DCLAVORA_SANITIZE=OFF -DCLAVORA_PCH=ON \
  -DCMAKE_CXX_FLAGS="-O0 -g0 -w -DNDEBUG -Xclang -fno-pch-timestamp" >/dev/null
mapfile -t targets < <(sed -n 's/^ *\([a-z0-9_]*\):clavora_[a-z]*$/\1_fuzz/p' fuzz/CMakeLists.txt)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets found in fuzz/CMakeLists.txt" >&2
  exit 2
fi
echo "Building ${#targets[@]} fuzz targets with $(clang++ --version | head -1)"
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target "${targets[@]}"
