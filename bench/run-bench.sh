#!/usr/bin/env bash
# Builds the frame benchmark and runs it, on one CPU, on Qt's offscreen platform.
# Usage: [RUNS=n] [CPU=c] bench/run-bench.sh [benchmark flags, e.g. --benchmark_filter=1920]
# RUNS (default 1) runs the program that many times and ends with each ratio's spread over the
# runs; CPU (default the last) is the CPU it is pinned to.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${RUNS:-1}
# One CPU for the whole run, so that the floor and the frames share its caches and clock.
cpu=${CPU:-$(( $(nproc) - 1 ))}
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "RUNS must be a whole number from 1 up, not '$runs'" >&2
    exit 2
fi
if ! [[ "$cpu" =~ ^[0-9]+$ ]] || (( cpu >= $(nproc) )); then
    echo "CPU must be a CPU number from 0 to $(( $(nproc) - 1 )), not '$cpu'" >&2
    exit 2
fi
"$top/scripts/install-deps.sh" bench
cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQVBRANTOL_BUILD_BENCH=ON -DQVBRANTOL_BUILD_TESTS=OFF >/dev/null
cmake --build "$top/build-bench" -j"$(nproc)" --target bench_frame

uptime
outputs=()
for run in $(seq "$runs"); do
    output="$top/build-bench/bench-run-$run.txt"
    outputs+=("$output")
    echo "== run $run of $runs"
    # Offscreen whatever the session's own platform is, so that runs on any machine compare.
    QT_QPA_PLATFORM=offscreen taskset -c "$cpu" "$top/build-bench/bench/bench_frame" "$@" \
        | tee "$output"
done
(( runs > 1 )) || exit 0

# Each figure's least and greatest median and ratio to the floor over the runs.
echo
echo "Spread over $runs runs: median time of one frame (us), and its ratio to the floor"
awk '
    FNR == 1 { table = 0 }
    /^Median time of one frame/ { table = 1; next }
    table && / x floor$/ {
        ratio = $(NF - 2); time = $(NF - 4)
        name = $0; sub(/ +[0-9.]+ us +[0-9.]+ x floor$/, "", name)
        if (!(name in low)) { order[++count] = name; low[name] = high[name] = ratio
                              fast[name] = slow[name] = time; seen[name] = 0 }
        if (ratio < low[name]) low[name] = ratio
        if (ratio > high[name]) high[name] = ratio
        if (time < fast[name]) fast[name] = time
        if (time > slow[name]) slow[name] = time
        ++seen[name]
    }
    END {
        for (i = 1; i <= count; ++i) {
            name = order[i]
            printf "%-38s %9.1f to %9.1f us  %5.2f to %5.2f x floor  (%d runs)\n",
                   name, fast[name], slow[name], low[name], high[name], seen[name]
        }
    }' "${outputs[@]}"
