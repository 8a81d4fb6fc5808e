#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -Eeuo pipefail
trap 'echo "$0: line $LINENO: \"$BASH_COMMAND\" failed with exit code $?" >&2' ERR
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" test

# The Windows saver, which the tests labelled windows run under Wine. The first run on a machine
# builds Qt for Windows too, before any test, so that no test runs beside that build.
bash "$top/scripts/build-windows.sh"

# The benchmarks are built with the rest, so that they keep compiling; no test runs them. The
# tests and every group of them are asked for, whatever an earlier configuration of build/ (such
# as run.sh's, without tests) left out.
cmake -S "$top" -B "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQVBRANTOL_BUILD_BENCH=ON \
    -DQVBRANTOL_BUILD_TESTS=ON -DQVBRANTOL_X11_TESTS=ON -DQVBRANTOL_WINDOWS_TESTS=ON \
    -DQVBRANTOL_SETUP_TESTS=ON --log-level=NOTICE
cmake --build "$top/build" -j"$(nproc)"
cd "$top/build"

# Every group of tests must be there: a group that configured to nothing fails the run.
for label in unit x11 e2e windows setup; do
    count=$(ctest -N -L "^${label}\$" | sed -n 's/^Total Tests: //p')
    if [[ "${count:-0}" -eq 0 ]]; then
        echo "no test is labelled $label: that group of tests was left out" >&2
        exit 1
    fi
done
ctest --output-on-failure -j"$(nproc)" --timeout 300 --no-tests=error

# The unit tests once more, built with AddressSanitizer and UndefinedBehaviorSanitizer: any report
# fails the test. Leak stacks are unwound in full so that the suppressions can name Qt's frames.
cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DQVBRANTOL_SANITIZE=ON \
    -DQVBRANTOL_BUILD_TESTS=ON -DQVBRANTOL_X11_TESTS=OFF -DQVBRANTOL_WINDOWS_TESTS=OFF \
    -DQVBRANTOL_SETUP_TESTS=OFF --log-level=NOTICE
cmake --build "$top/build-asan" -j"$(nproc)"
cd "$top/build-asan"
ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:fast_unwind_on_malloc=0:strict_init_order=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
LSAN_OPTIONS=suppressions="$top/tests/sanitizers/lsan.supp" \
    ctest -L '^unit$' --output-on-failure -j"$(nproc)" --timeout 300 --no-tests=error
