#!/usr/bin/env bash
# Runs the saver ("/s") on an X server of its own at 1920x1080 for a fixed time in each draw mode
# and reports the process's CPU share and its resident memory, beside the same figures for a
# minimal Qt window that only clears and shows a frame of the same size at the same rate.
# Usage: bench/run-saver.sh [seconds per run, default 30; 400 makes 10,000 frames]
# Environment: MODES (default "0 1 2 3"), CPU (the CPU to run on; default the last one).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-30}
modes=${MODES:-0 1 2 3}
cpu=${CPU:-$(( $(nproc) - 1 ))}
warmup=3

"$top/scripts/install-deps.sh" bench
build="$top/build-bench"
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQVBRANTOL_BUILD_BENCH=ON -DQVBRANTOL_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target qvBrantol minimal_window >/dev/null

work=$(mktemp -d)
xvfb_pid=
program_pid=
cleanup() {
    [[ -n "$program_pid" ]] && kill "$program_pid" 2>/dev/null && wait "$program_pid" 2>/dev/null
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

source "$top/bench/xvfb.sh"
start_xvfb 1920x1080x24
export QT_QPA_PLATFORM=xcb

ticks=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
status_kb() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/status"; }

# measure NAME COMMAND...: prints the CPU share of the process and of the X server over the run,
# its resident memory at the start and at the end of the run, and its peak.
measure() {
    local name=$1
    shift
    taskset -c "$cpu" "$@" &
    program_pid=$!
    sleep "$warmup"
    kill -0 "$program_pid" 2>/dev/null || { echo "$name did not start" >&2; exit 1; }
    local c0 x0 t0 rss0 c1 x1 t1 rss1 peak
    c0=$(cpu_ticks "$program_pid")
    x0=$(cpu_ticks "$xvfb_pid")
    t0=$(date +%s.%N)
    rss0=$(status_kb "$program_pid" VmRSS)
    sleep "$seconds"
    c1=$(cpu_ticks "$program_pid")
    x1=$(cpu_ticks "$xvfb_pid")
    t1=$(date +%s.%N)
    rss1=$(status_kb "$program_pid" VmRSS)
    peak=$(status_kb "$program_pid" VmHWM)
    kill "$program_pid"
    wait "$program_pid" 2>/dev/null || true
    program_pid=
    awk -v n="$name" -v c="$((c1 - c0))" -v x="$((x1 - x0))" -v t0="$t0" -v t1="$t1" \
        -v hz="$ticks" -v r0="$rss0" -v r1="$rss1" -v p="$peak" 'BEGIN {
        wall = t1 - t0
        printf "%-22s cpu %6.2f %%   X server %6.2f %%   rss %6.1f -> %6.1f MB   peak %6.1f MB\n",
            n, 100 * c / hz / wall, 100 * x / hz / wall, r0 / 1024, r1 / 1024, p / 1024
    }' | tee -a "$work/results"
}

echo "Each run: ${seconds} s measured after ${warmup} s, at 25 frames a second, on CPU $cpu," \
     "display $DISPLAY 1920x1080"
measure "minimal window" "$build/bench/minimal_window"
for mode in $modes; do
    # The saver reads its mode from the settings file beside the executable.
    mkdir -p "$work/mode$mode"
    cp "$build/src/shell/qvBrantol" "$work/mode$mode/"
    printf '[General]\nDrawMode=%s\n' "$mode" >"$work/mode$mode/qvBrantol.ini"
    measure "/s mode $mode" "$work/mode$mode/qvBrantol" /s
done

awk 'NR == 1 { floor = $4 } NR > 1 { printf "%-22s %.2f x the minimal window'"'"'s CPU\n", \
    $1 " " $2 " " $3, $5 / floor }' "$work/results" 2>/dev/null || true
