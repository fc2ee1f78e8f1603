#!/usr/bin/env bash
# Installs what is missing, builds the test build (ASan + UBSan) and the fuzz targets (clang), and
# runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/check-layers.sh
# A full disk stops the build midway with the linker's "No space left on device"; say so first.
free_kb="$(df -Pk . | awk 'NR == 2 { print $4 }')"
if [ "${free_kb:-0}" -lt $(( 12 * 1024 * 1024 )) ]; then
  echo "test.sh: only $(( ${free_kb:-0} / 1024 )) MB free here; the test build and the fuzz check need about 10 GB, the compiler cache more" >&2
fi
BUILD_DIR="${BUILD_DIR:-build/test}"
# The compiler cache is keyed on paths relative to the checkout, so a clean clone in another
# folder reuses what an earlier build of the same code left.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
export CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-true}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-20G}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCLAVORA_SANITIZE=ON -DCLAVORA_TESTS=ON
cmake --build "$BUILD_DIR" -j"$(nproc)"
# The fuzz targets are built by clang, which refuses some code g++ takes.
./scripts/check-fuzz-build.sh
export QT_QPA_PLATFORM=offscreen
# The sanitizer runtimes of this compiler generation sometimes take a thread-local block for
# an old glibc layout and crash the leak check at exit; not watching __tls_get_addr avoids it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Tests spend much of their time waiting for disk syncs and second processes: two per core.
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(( $(nproc) * 2 ))" "$@"
