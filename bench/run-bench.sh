#!/usr/bin/env bash
# Builds the frame benchmark and runs it once, on one CPU, on Qt's offscreen platform.
# Usage: bench/run-bench.sh [benchmark flags, e.g. --benchmark_filter=1920]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh" bench
cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQVBRANTOL_BUILD_BENCH=ON -DQVBRANTOL_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build-bench" -j"$(nproc)" --target bench_frame
# One CPU for the whole run, so that the floor and the frames share its caches and clock.
cpu=$(( $(nproc) - 1 ))
QT_QPA_PLATFORM=offscreen exec taskset -c "$cpu" "$top/build-bench/bench/bench_frame" "$@"
