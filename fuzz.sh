#!/usr/bin/env bash
# Builds the fuzz targets of the file readers with clang (libFuzzer, ASan, UBSan) and runs one
# target, or every target in turn, for the given seconds on a copy of its seeds. Inputs that
# break a target are kept in tests/fixtures/fuzz/<target>/crashes/.
#   ./fuzz.sh [target|all] [seconds]      (default: all, 60 s each; 0 s only builds)
set -euo pipefail
cd "$(dirname "$0")"

TARGETS=(ada stringlist lng logfile holder register sections commandstr wpi fields receipttemplate html photostore
  journal planpicture spreadsheet docx xml kwd installfiles importprofile pis stockcount)
# Every fuzz target (a source fuzz/<name>_fuzz.cpp) is in the list above.
for source in fuzz/*_fuzz.cpp; do
  t="$(basename "$source" _fuzz.cpp)"
  case " ${TARGETS[*]} " in
    *" $t "*) ;;
    *) echo "fuzz target '$t' ($source) is missing from TARGETS in fuzz.sh" >&2; exit 2 ;;
  esac
done
target="${1:-all}"
seconds="${2:-60}"
BUILD_DIR="${BUILD_DIR:-build/fuzz}"
FIXTURES=tests/fixtures/fuzz

if [ "$target" = "all" ]; then
  selected=("${TARGETS[@]}")
else
  found=0
  for t in "${TARGETS[@]}"; do [ "$t" = "$target" ] && found=1; done
  if [ "$found" -eq 0 ]; then
    echo "unknown target '$target'; targets: ${TARGETS[*]}" >&2
    exit 2
  fi
  selected=("$target")
fi

# The build's packages, and clang with its libFuzzer runtime (Debian 12).
./scripts/install-deps.sh clang libclang-rt-14-dev

SAN="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++ -DCLAVORA_FUZZ=ON -DCLAVORA_TESTS=OFF -DCLAVORA_SANITIZE=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link $SAN" \
  -DCMAKE_EXE_LINKER_FLAGS="$SAN"
build_targets=()
for t in "${selected[@]}"; do build_targets+=("${t}_fuzz"); done
cmake --build "$BUILD_DIR" -j2 --target "${build_targets[@]}"
# 0 seconds: build only.
[ "$seconds" -gt 0 ] || exit 0

# The sanitizer runtimes of this compiler generation sometimes take a thread-local block for
# an old glibc layout and crash the leak check at exit; not watching __tls_get_addr avoids it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen

status=0
for t in "${selected[@]}"; do
  corpus="$BUILD_DIR/corpus/$t"
  crashes="$FIXTURES/$t/crashes"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$crashes"
  cp "$FIXTURES/$t/seeds/"* "$corpus/"
  echo "== $t: $seconds s"
  if ! "$BUILD_DIR/fuzz/${t}_fuzz" -max_total_time="$seconds" -max_len=65536 -timeout=25 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus"; then
    echo "== $t: an input broke the target; it is kept in $crashes/" >&2
    status=1
  fi
  # An empty crashes folder is not kept.
  rmdir "$crashes" 2>/dev/null || true
done
exit $status
