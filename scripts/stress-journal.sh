#!/usr/bin/env bash
# The stress run of the journal with saves (not part of ./test.sh): a booking process is killed
# at random moments, at least 100 times, and after every next start each booked list has its
# journal lines and no line is without its list. Needs the test build (build/test).
#   scripts/stress-journal.sh [rounds]     (default 120)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build/test}"
cmake --build "$BUILD_DIR" -j3 --target test_handover journal_kill_helper
export QT_QPA_PLATFORM=offscreen
# The sanitizer runtimes of this compiler generation sometimes take a thread-local block for
# an old glibc layout and crash the leak check at exit; not watching __tls_get_addr avoids it.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:intercept_tls_get_addr=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export CLAVORA_KILL_ROUNDS="${1:-120}"
exec "$BUILD_DIR/tests/test_handover" --gtest_also_run_disabled_tests \
  --gtest_filter='JournalWithSave.DISABLED_StressRealProcessKilledAtRandomMoments'
