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
# The targets are the fuzz programs the configured build links (ninja's own list), not a
# reading of the build file: every fuzz/<name>_fuzz.cpp must be one of them, or the check fails naming the file.
mapfile -t targets < <(ninja -C "$BUILD_DIR" -t targets all |
  sed -n 's/^fuzz\/\([A-Za-z0-9_]*_fuzz\): CXX_EXECUTABLE_LINKER_.*$/\1/p' | sort -u)
if [ ${#targets[@]} -eq 0 ]; then
  echo "the fuzz build in $BUILD_DIR has no fuzz targets" >&2
  exit 2
fi
missing=0
for source in fuzz/*_fuzz.cpp; do
  name="$(basename "$source" .cpp)"
  case " ${targets[*]} " in
    *" $name "*) ;;
    *) echo "$source is no target of the fuzz build: add it to CLAVORA_FUZZ_TARGETS in fuzz/CMakeLists.txt" >&2
       missing=1 ;;
  esac
done
[ "$missing" -eq 0 ] || exit 2
echo "Building ${#targets[@]} fuzz targets with $(clang++ --version | head -1)"
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target "${targets[@]}"
